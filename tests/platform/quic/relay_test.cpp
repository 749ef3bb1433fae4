#include "platform/runtime/time.hpp"
#include "quic_fixture.hpp"
#include "support/loopback_relay.hpp"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace platform::quic {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
using test_support::LoopbackRelay;

// Bounds that only keep a broken run from hanging.
constexpr auto patience = 20s;

// Knows no address of anyone: what the endpoint reaches, it reaches by the address it was given.
class NoAnswers : public LookupStream {
public:
    runtime::Task<std::optional<Result<LookupItem, LookupError>>> next() override {
        co_return std::nullopt;
    }
};

// Remembers what the endpoint publishes, so that a test can wait for a relay to appear there.
class PublishedAddresses : public AddressLookup {
public:
    std::unique_ptr<LookupStream> resolve(const addressing::EndpointId&) override {
        return std::make_unique<NoAnswers>();
    }
    runtime::Task<void> publish(OwnAddresses own) override {
        std::lock_guard lock(mutex_);
        relays_ = own.relay_urls;
        changed_.notify_all();
        co_return;
    }
    bool wait_for_relay(const std::string& url) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return relays_.contains(url); });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> relays_;
};

EndpointOptions relayed_options(const std::string& url, std::shared_ptr<AddressLookup> lookup,
                                std::vector<Alpn> alpns = {}) {
    auto options = loopback_options(std::move(alpns));
    options.relays.urls = {url};
    options.lookup = std::move(lookup);
    return options;
}

// Connections are handles: each coroutine below keeps its own copy.
runtime::Task<bool> send_all_of(Connection from, Bytes data) {
    auto stream = co_await from.open_bi();
    co_return stream&& co_await write_all(stream->send, data) && co_await stream->send.finish();
}

runtime::Task<bool> receive_exactly(Connection to, Bytes data) {
    auto stream = co_await to.accept_bi();
    co_return stream&& co_await read_to_end(stream->recv) == data;
}

// Whether both ends of a connection come to run over a direct path.
runtime::Task<bool> both_direct(Connection one, Connection other) {
    co_return co_await one.reaches_direct_path() && co_await other.reaches_direct_path();
}

runtime::Task<bool> round_trip(Connection from, Connection to, std::size_t size) {
    const Bytes data(size, 0x5a);
    const auto [sent, received] =
        co_await (send_all_of(std::move(from), data) && receive_exactly(std::move(to), data));
    co_return sent&& received;
}

TEST(Relay, APeerKnownByIdAndRelayIsReachedThroughItThenDirectlyWithoutIt) {
    LoopbackRelay relay;
    const auto server_addresses = std::make_shared<PublishedAddresses>();
    auto server = bind_or_fail(relayed_options(relay.url(), server_addresses, {alpn_of(1)}));
    auto client = bind_or_fail(relayed_options(relay.url(), nullptr));
    // Connected to its relay, the endpoint names it among its own addresses.
    ASSERT_TRUE(server_addresses->wait_for_relay(relay.url()));
    EXPECT_TRUE(server.address().relay_urls.contains(relay.url()));

    runtime::EventLoop loop;
    const addressing::EndpointAddress by_relay{server.id(), {relay.url()}, {}, {}};
    auto [accepted, connected] =
        loop.block_on(accept_one(server) && connect_one(client, by_relay, alpn_of(1)));
    ASSERT_TRUE(accepted) << accepted.error().message();
    ASSERT_TRUE(connected) << connected.error().message();
    EXPECT_TRUE(loop.block_on(round_trip(*connected, *accepted, 50'000)));

    // The server told its addresses through the relay; the client finds it there and moves.
    const auto moved =
        loop.block_on(runtime::with_timeout(both_direct(*connected, *accepted), patience));
    ASSERT_TRUE(moved && *moved);
    relay.stop();
    EXPECT_TRUE(loop.block_on(round_trip(*connected, *accepted, 500'000)));
    EXPECT_TRUE(loop.block_on(round_trip(*accepted, *connected, 500'000)));
}

TEST(Relay, APeersRelayIsMatchedToTheMapAsAUrlNotAsText) {
    LoopbackRelay relay;
    const auto server_addresses = std::make_shared<PublishedAddresses>();
    auto server = bind_or_fail(relayed_options(relay.url(), server_addresses, {alpn_of(1)}));
    ASSERT_TRUE(server_addresses->wait_for_relay(relay.url()));
    // The same relay, without the final slash and with the scheme in capitals.
    const std::string respelled = "HTTP" + relay.url().substr(4, relay.url().size() - 5);
    const struct {
        std::string map_url;
        std::string peer_url;
    } cases[] = {{relay.url(), respelled}, {respelled, relay.url()}};
    runtime::EventLoop loop;
    for (const auto& [map_url, peer_url] : cases) {
        SCOPED_TRACE(map_url + " " + peer_url);
        // With a lookup that knows nothing, the peer is reachable only if its relay is ours.
        auto client = bind_or_fail(
            relayed_options(map_url, std::make_shared<PublishedAddresses>(), {alpn_of(1)}));
        const addressing::EndpointAddress by_relay{server.id(), {peer_url}, {}, {}};
        auto connecting = loop.block_on(client.connect(by_relay, alpn_of(1)));
        ASSERT_TRUE(connecting) << connecting.error().message();
        auto [accepted, connected] = loop.block_on(accept_one(server) && connecting->established());
        ASSERT_TRUE(accepted) << accepted.error().message();
        EXPECT_TRUE(connected) << connected.error().message();
    }
}

TEST(Relay, APeerWithDirectAddressesIsNotKeptWaitingForARelayThatIsDown) {
    const std::string nobody = "http://127.0.0.1:1/";
    auto server = bind_or_fail(relayed_options(nobody, nullptr, {alpn_of(1)}));
    auto client = bind_or_fail(relayed_options(nobody, nullptr));
    auto address = server.address();
    address.relay_urls.insert(nobody);
    runtime::EventLoop loop;
    auto [accepted, connected] =
        loop.block_on(accept_one(server) && connect_one(client, address, alpn_of(1)));
    ASSERT_TRUE(connected) << connected.error().message();
    EXPECT_TRUE(connected->on_direct_path());
}

TEST(Relay, OnlyHttpAndHttpsRelaysOfTheMapAreDialled) {
    LoopbackRelay relay;
    auto server = bind_or_fail(relayed_options(relay.url(), nullptr, {alpn_of(1)}));
    const struct {
        std::string map_url;
        std::string peer_url;
    } cases[] = {
        {relay.url(), "http://127.0.0.1:1/"}, // the peer's relay is not in our map
        {"ws" + relay.url().substr(4), "ws" + relay.url().substr(4)}, // no http or https
        {"", relay.url()},                                            // no relay map at all
    };
    runtime::EventLoop loop;
    for (const auto& [map_url, peer_url] : cases) {
        SCOPED_TRACE(map_url + " " + peer_url);
        auto options = loopback_options();
        if (!map_url.empty())
            options.relays.urls = {map_url};
        auto client = bind_or_fail(std::move(options));
        auto connecting = loop.block_on(client.connect(
            addressing::EndpointAddress{server.id(), {peer_url}, {}, {}}, alpn_of(1)));
        ASSERT_FALSE(connecting);
        EXPECT_TRUE(connecting.error().is<connect_error::NoAddress>())
            << connecting.error().message();
    }
}

} // namespace
} // namespace platform::quic
