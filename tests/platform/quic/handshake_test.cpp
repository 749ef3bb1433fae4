/*
 * Connects two endpoints once and checks that both agree on peer and protocol.
 */
#include "quic_fixture.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

namespace platform::quic {
namespace {

using namespace testing;
using namespace boost::asio::experimental::awaitable_operators;

TEST(Handshake, BothSidesProveTheirKeysWithThirtyTwoByteProtocols) {
    // Thirty-two bytes is one more than GnuTLS's own ALPN code takes.
    const auto alpn = alpn_of(0xa7);
    // The server lists another protocol first, so it must choose by the client's request and not
    // by position.
    auto server = bind_or_fail(loopback_options({alpn_of(1), alpn}));
    auto client = bind_or_fail(loopback_options());
    runtime::EventLoop loop;
    auto [accepted, connected] = loop.block_on(connect_pair(server, client, alpn));
    ASSERT_TRUE(accepted) << accepted.error().message();
    ASSERT_TRUE(connected) << connected.error().message();
    // The ids are compared crosswise: each side reports its peer, not itself.
    EXPECT_EQ(accepted->remote_id(), client.id());
    EXPECT_EQ(connected->remote_id(), server.id());
    EXPECT_EQ(accepted->alpn(), alpn);
    EXPECT_EQ(connected->alpn(), alpn);
}

} // namespace
} // namespace platform::quic
