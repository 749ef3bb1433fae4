// A client that offers no protocol at all sends no ALPN extension; only the accepting side's own
// check can refuse it, since GnuTLS never calls the extension's code then. The public connect
// always offers one, so this drives the endpoint's core on its own thread.

#include "platform/quic/connection_lease.hpp"
#include "platform/quic/endpoint_core.hpp"
#include "quic_fixture.hpp"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

namespace platform::quic {
namespace {

using namespace testing;

TEST(Handshake, AClientThatOffersNoProtocolIsRefused) {
    auto server = bind_or_fail(loopback_options({alpn_of(1)}));
    auto bound =
        EndpointCore::bind({random_key_pair(),
                            TransportConfig{},
                            nullptr,
                            addressing::SocketAddress{boost::asio::ip::address_v4::loopback(), 0},
                            std::nullopt,
                            {}});
    ASSERT_TRUE(bound);
    const EndpointOwner owner(std::move(*bound)); // shuts the endpoint down however the test ends
    const auto& client = owner.core;
    auto [sender, receiver] =
        runtime::make_oneshot<Result<std::shared_ptr<ConnectionCore>, ConnectError>>();
    boost::asio::post(client->context(), [&, reply = std::move(sender)]() mutable {
        (void)std::move(reply).send(client->connect(server.address(), {}, TransportConfig{}));
    });
    runtime::EventLoop loop;
    auto why = loop.block_on(
        [](decltype(receiver) receiver) -> runtime::Task<std::optional<ConnectionError>> {
            auto started = co_await receiver.receive();
            if (!started || !*started)
                co_return std::nullopt;
            auto& core = ***started;
            std::unique_lock lock(core.mutex);
            while (core.phase != ConnectionCore::Phase::Closed)
                co_await core.changes.park(lock);
            co_return core.error;
        }(std::move(receiver)));
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->is<connection_error::HandshakeFailed>()) << why->debug();
    // TLS alert 120, no_application_protocol: refused while reading the client's hello.
    EXPECT_NE(why->message().find("0x178"), std::string::npos) << why->message();
}

} // namespace
} // namespace platform::quic
