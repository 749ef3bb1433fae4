#pragma once

// Nodes of the endpoint tests: each with its own address book and endpoint actor, bound to one
// address of the namespace the test runs in.

#include "corvane/net/address_book/address_book_discovery.hpp"
#include "corvane/net/endpoint/endpoint_api.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/time.hpp"
#include "support/published_transports.hpp"
#include "support/test_namespace.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace corvane::net::testing {

using platform::runtime::Task;

// Long enough for a loaded machine; the bound only keeps a broken run from hanging.
inline constexpr auto patience = std::chrono::seconds(30);

inline core::NetworkId network_of(platform::Byte fill) {
    platform::ByteArray<32> bytes;
    bytes.fill(fill);
    return core::NetworkId(bytes);
}

inline const core::NetworkId test_network = network_of(0x11);

struct EndpointNode {
    explicit EndpointNode(core::NetworkId network = test_network, std::string ip = "127.0.0.1",
                          std::uint16_t port = 0)
        : key(core::SigningKey::new_random()),
          book_actor(*loop.block_on(platform::runtime::spawn<AddressBookActor>(
              loop, platform::runtime::Parent::none(), *store::SqliteStore::open({})))),
          book(book_actor), actor(*loop.block_on(platform::runtime::spawn<EndpointActor>(
                                loop, platform::runtime::Parent::none(),
                                EndpointSettings{{},
                                                 network,
                                                 key,
                                                 platform::addressing::SocketAddress{
                                                     boost::asio::ip::make_address(ip), port},
                                                 std::nullopt,
                                                 book}))) {
        loop.block_on(api.set_actor(actor));
    }

    core::VerifyingKey id() const { return key.verifying_key(); }

    template <typename T> T run(Task<T> task) { return loop.block_on(std::move(task)); }

    /// Registers and waits until the registration took effect: the question behind it in the
    /// actor's mailbox is answered only after it.
    void register_protocol(std::string protocol, std::shared_ptr<AlpnHandler> handler) {
        ASSERT_TRUE(run(api.register_protocol(std::move(protocol), std::move(handler))));
        ASSERT_TRUE(run(api.endpoint()));
    }

    /// The node's metrics about `node`, once every outcome reported so far has been recorded:
    /// the endpoint actor passes them on before it answers a later question.
    addrs::NodeMetrics metrics_of(const core::VerifyingKey& node) {
        EXPECT_TRUE(run(api.endpoint()));
        auto info = run(book.node_info(node));
        return info && *info ? (*info)->metrics : addrs::NodeMetrics{};
    }

    platform::runtime::ActorSpawner loop;
    core::SigningKey key;
    platform::runtime::ActorRef<AddressBookActor> book_actor;
    AddressBook book;
    platform::runtime::ActorRef<EndpointActor> actor;
    EndpointApi api;
};

/// Tells `from` where `to` is, as peer discovery would.
inline void introduce(EndpointNode& from, EndpointNode& to) {
    auto info = to.run(platform::runtime::with_timeout(
        test_support::published_transports(to.book, to.id()), patience));
    ASSERT_TRUE(info && *info);
    ASSERT_TRUE(from.run(from.book.insert_transport_info(to.id(), **info)));
}

/// A handler that reports each connection it takes over, then holds it until the peer closes,
/// or fails its accept step at once when made `failing`.
class RecordingHandler : public AlpnHandler {
public:
    explicit RecordingHandler(bool failing = false) : failing_(failing) {
        auto [sender, receiver] =
            platform::runtime::make_unbounded_queue<platform::addressing::EndpointId>();
        taken_ = std::move(sender);
        taken_over.emplace(std::move(receiver));
    }

    std::string debug_text() const override { return "RecordingHandler"; }

    Task<platform::Result<void, std::string>>
    accept(platform::quic::Connection connection) override {
        (void)taken_->try_send(connection.remote_id());
        if (failing_)
            co_return std::unexpected(std::string("refused by the test"));
        (void)co_await connection.closed();
        co_return platform::Result<void, std::string>{};
    }

    /// The remote ids of the connections taken over, in order.
    std::optional<platform::runtime::QueueReceiver<platform::addressing::EndpointId>> taken_over;

private:
    bool failing_;
    std::optional<platform::runtime::QueueSender<platform::addressing::EndpointId>> taken_;
};

} // namespace corvane::net::testing
