/*
 * Dials a server endpoint once per table row and expects the client's handshake to end in
 * HandshakeFailed. A Refusal row says which protocols the server takes, which one the client
 * offers and whether the dialled id is swapped; the instantiation at the end supplies the rows,
 * and each row's name becomes the test's suffix.
 */
#include "quic_fixture.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

namespace platform::quic {
namespace {

using namespace testing;

struct Refusal {
    const char* name;
    std::vector<Alpn> accepted;
    Alpn offered;
    bool dial_wrong_key;
};

class Refused : public ::testing::TestWithParam<Refusal> {};

// The client's handshake must fail, never yield a connection to the wrong peer or protocol.
TEST_P(Refused, TheClientsHandshakeFails) {
    const auto& refusal = GetParam();
    auto server = bind_or_fail(loopback_options(refusal.accepted));
    auto client = bind_or_fail(loopback_options());
    auto target = server.address();
    // Only the id changes and the addresses stay, so the client still reaches this server and
    // fails on its key.
    if (refusal.dial_wrong_key)
        target.id = addressing::EndpointId::of(random_key_pair());
    runtime::EventLoop loop;
    auto outcome = loop.block_on(connect_one(client, target, refusal.offered));
    // The message reads remote_id() only if the assertion fails, which is when outcome holds a
    // connection.
    ASSERT_FALSE(outcome) << "connected to " << outcome->remote_id().to_hex();
    EXPECT_TRUE(outcome.error().is<connection_error::HandshakeFailed>()) << outcome.error().debug();
}

INSTANTIATE_TEST_SUITE_P(
    Handshake, Refused,
    ::testing::Values(Refusal{"WrongDialledKey", {alpn_of(1)}, alpn_of(1), true},
                      Refusal{"ProtocolNotAccepted", {alpn_of(1)}, alpn_of(2), false},
                      // Differs from the accepted one in its last byte only: all 32 count.
                      Refusal{"ProtocolDiffersInLastByte",
                              {[] {
                                  auto alpn = alpn_of(1);
                                  alpn[31] = 0;
                                  return alpn;
                              }()},
                              alpn_of(1),
                              false},
                      Refusal{"NothingAcceptedYet", {}, alpn_of(1), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace platform::quic
