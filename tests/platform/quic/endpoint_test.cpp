/*
 * Drives endpoints on loopback through protocol choice, timeouts, address lookup, binding and junk
 * datagrams. Where two ends must meet, their coroutines are joined with && so that both make
 * progress on one event loop; awaited one after the other, the first would wait for a peer that
 * has not started. ask and echo are the two halves of one stream exchange. ScriptedLookup supplies
 * the answers for connecting by id and records what an endpoint publishes, under a mutex because
 * the test thread may wait for it.
 */
#include "quic_fixture.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <condition_variable>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>

namespace platform::quic {
namespace {

using namespace testing;
using namespace boost::asio::experimental::awaitable_operators;

// Sends `message` on a new stream and reads what comes back. Connections are handles: each
// coroutine keeps its own copy.
runtime::Task<Bytes> ask(Connection from, Bytes message) {
    auto stream = co_await from.open_bi();
    if (!stream)
        co_return Bytes{};
    (void)co_await write_all(stream->send, message);
    (void)co_await stream->send.finish();
    // The stream is finished before this read because echo reads to the end before it answers;
    // otherwise both sides would wait for each other. Failures come back as empty bytes.
    co_return (co_await read_to_end(stream->recv)).value_or(Bytes{});
}

runtime::Task<void> echo(Connection to) {
    auto stream = co_await to.accept_bi();
    if (!stream)
        co_return;
    // A failed read is echoed as nothing, which the asking side then sees as a wrong answer.
    auto got = co_await read_to_end(stream->recv);
    (void)co_await write_all(stream->send, got.value_or(Bytes{}));
    (void)co_await stream->send.finish();
}

// Exchanges one small message on a new stream; true when it came back whole.
runtime::Task<bool> exchange(Connection from, Connection to) {
    // The message must not be empty: ask turns its failures into empty bytes, which would then
    // compare equal.
    const Bytes message{1, 2, 3, 4, 5};
    // echo returns nothing, so the joined result is just the bytes from ask, and those are
    // compared with the message.
    co_return co_await (ask(std::move(from), message) && echo(std::move(to))) == message;
}

TEST(Endpoint, ReplacedProtocolsApplyToLaterHandshakesOnly) {
    const auto old_protocol = alpn_of(1);
    const auto new_protocol = alpn_of(2);
    auto server = bind_or_fail(loopback_options({old_protocol}));
    auto client = bind_or_fail(loopback_options());
    runtime::EventLoop loop;
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    loop.block_on([](Endpoint& server, Endpoint& client, Alpn old_protocol,
                     Alpn new_protocol) -> runtime::Task<void> {
        auto [accepted, connected] = co_await connect_pair(server, client, old_protocol);
        EXPECT_TRUE(accepted && connected);
        if (!accepted || !connected)
            co_return;
        // The first connection has to be up before this swap. The exchange after it shows that a
        // running connection is untouched, and the two dials that follow show which list new
        // handshakes meet.
        server.set_alpns({new_protocol});
        EXPECT_TRUE(co_await exchange(*connected, *accepted)) << "the running connection";
        // No accept is awaited beside this dial, so the client must learn of the refusal without
        // one.
        auto refused = co_await connect_one(client, server.address(), old_protocol);
        EXPECT_FALSE(refused);
        auto [again, renewed] = co_await connect_pair(server, client, new_protocol);
        EXPECT_TRUE(again && renewed);
        EXPECT_EQ(renewed->alpn(), new_protocol);
    }(server, client, old_protocol, new_protocol));
}

// The protocol an incoming connection asks for, read before its handshake ends.
runtime::Task<Result<Alpn, ConnectionError>> accept_reading_alpn(Endpoint server) {
    auto incoming = co_await server.accept();
    auto connecting = std::move(*incoming).accept();
    auto alpn = co_await connecting->alpn();
    // Waiting on keeps the connecting object alive until the handshake is over; returning after
    // the protocol alone would destroy it while the client is still dialling.
    EXPECT_TRUE(co_await connecting->established());
    co_return alpn;
}

TEST(Endpoint, AnAcceptingSideReadsTheProtocolBeforeTheHandshakeEnds) {
    const auto protocol = alpn_of(5);
    // The wanted protocol stands second, so an answer that merely named the server's first entry
    // would fail.
    auto server = bind_or_fail(loopback_options({alpn_of(4), protocol}));
    auto client = bind_or_fail(loopback_options());
    runtime::EventLoop loop;
    const auto chosen =
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
        loop.block_on([](Endpoint& server, Endpoint& client,
                         Alpn protocol) -> runtime::Task<Result<Alpn, ConnectionError>> {
            auto [alpn, connected] = co_await (accept_reading_alpn(server) &&
                                               connect_one(client, server.address(), protocol));
            EXPECT_TRUE(connected);
            co_return alpn;
        }(server, client, protocol));
    ASSERT_TRUE(chosen) << chosen.error().message();
    EXPECT_EQ(*chosen, protocol);
}

TEST(Endpoint, ConnectionSettingsReplaceTheEndpointsKeepAlive) {
    // The client's endpoint pings often; the connection's own settings have no keep-alive and a
    // short idle time, so the connection must end idle rather than be kept open.
    auto client_options = loopback_options();
    client_options.transport.keep_alive_interval = std::chrono::milliseconds(50);
    auto server = bind_or_fail(loopback_options({alpn_of(1)}));
    auto client = bind_or_fail(std::move(client_options));
    TransportConfig short_lived;
    // Six of the endpoint's 50 ms ping intervals fit into this limit, so pings carried over into
    // the connection would keep it from going idle.
    short_lived.max_idle_timeout = std::chrono::milliseconds(300);
    runtime::EventLoop loop;
    auto [server_end, client_end] = loop.block_on(
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
        [](Endpoint& server, Endpoint& client, TransportConfig short_lived)
            -> runtime::Task<std::tuple<ConnectionError, ConnectionError>> {
            auto [accepted, connected] =
                co_await connect_pair(server, client, alpn_of(1), short_lived);
            // EndpointClosed only fills the result here. It is not TimedOut, so a failed connect
            // makes both expectations below fail.
            if (!accepted || !connected)
                co_return std::tuple<ConnectionError, ConnectionError>{
                    connection_error::EndpointClosed{}, connection_error::EndpointClosed{}};
            // Both handles stay in this frame until both waits are over. Dropping the last handle
            // of a side would close the connection itself, and the peer would see an application
            // close instead of a timeout.
            co_return co_await (accepted->closed() && connected->closed());
        }(server, client, short_lived));
    EXPECT_TRUE(client_end.is<connection_error::TimedOut>()) << client_end.debug();
    EXPECT_TRUE(server_end.is<connection_error::TimedOut>()) << server_end.debug();
}

// Answers from a list, then ends; records what it was told to publish.
class ScriptedLookup : public AddressLookup {
public:
    explicit ScriptedLookup(std::vector<Result<LookupItem, LookupError>> answers)
        : answers_(std::move(answers)) {}

    // Every call hands out a new stream over a copy of the whole script, so a second lookup starts
    // again at the first answer.
    std::unique_ptr<LookupStream> resolve(const addressing::EndpointId&) override {
        return std::make_unique<Stream>(answers_);
    }
    runtime::Task<void> publish(OwnAddresses own) override {
        // Nothing is awaited while the lock is held, so it is released on the thread that took it.
        std::lock_guard lock(mutex_);
        published_.push_back(std::move(own));
        publishes_.notify_all();
        co_return;
    }
    /// The first publication, once there is one.
    std::optional<OwnAddresses> first_published() {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so a publication that came earlier returns at
        // once. This blocks the calling thread, which is why a coroutine on the test's own loop
        // should not call it. After ten seconds without a publication the result is empty.
        publishes_.wait_for(lock, std::chrono::seconds(10), [&] { return !published_.empty(); });
        if (published_.empty())
            return std::nullopt;
        return published_.front();
    }

private:
    class Stream : public LookupStream {
    public:
        explicit Stream(std::vector<Result<LookupItem, LookupError>> answers)
            : answers_(answers.begin(), answers.end()) {}
        runtime::Task<std::optional<Result<LookupItem, LookupError>>> next() override {
            // An empty queue ends the lookup. That differs from an entry holding an error, after
            // which further answers may still follow.
            if (answers_.empty())
                co_return std::nullopt;
            auto answer = std::move(answers_.front());
            answers_.pop_front();
            co_return answer;
        }

    private:
        std::deque<Result<LookupItem, LookupError>> answers_;
    };

    std::vector<Result<LookupItem, LookupError>> answers_;
    std::mutex mutex_;
    std::condition_variable publishes_;
    std::vector<OwnAddresses> published_;
};

runtime::Task<Result<Connection, ConnectionError>>
connect_by_id(Endpoint client, addressing::EndpointId to, Alpn alpn) {
    // Starting by id runs the lookup and can fail before there is a handshake. That error has a
    // type of its own, so it is reported as EndpointClosed and the real cause does not show in the
    // test's message.
    auto started = co_await client.connect(to, alpn);
    if (!started)
        co_return std::unexpected(connection_error::EndpointClosed{});
    co_return co_await started->established();
}

TEST(Endpoint, ConnectingByIdTakesTheFirstUsableAnswerAboutThatId) {
    auto server = bind_or_fail(loopback_options({alpn_of(1)}));
    auto stranger = server.address();
    // The stranger keeps the server's working socket address and differs only in its id, so this
    // answer has to be passed over for its id and not for being unreachable.
    stranger.id = addressing::EndpointId::of(random_key_pair());
    auto options = loopback_options();
    // Three answers must be passed over: an error, one about another id, and one that has the
    // right id but nothing to dial. Only the fourth leads to the server, so stopping at any
    // earlier one fails the test.
    options.lookup = std::make_shared<ScriptedLookup>(std::vector<Result<LookupItem, LookupError>>{
        std::unexpected(LookupError(lookup_error::Failed{"test", "not yet"})),
        LookupItem{stranger, "test"},
        LookupItem{addressing::EndpointAddress{server.id(), {}, {}, {}}, "test"},
        LookupItem{server.address(), "test"}});
    auto client = bind_or_fail(std::move(options));
    runtime::EventLoop loop;
    auto [accepted, connected] =
        loop.block_on(accept_one(server) && connect_by_id(client, server.id(), alpn_of(1)));
    ASSERT_TRUE(connected) << connected.error().message();
    EXPECT_EQ(connected->remote_id(), server.id());
}

TEST(Endpoint, ConnectingByIdFailsWhenTheLookupKnowsNoAddress) {
    auto options = loopback_options();
    // The empty script ends at its first next(), so connect itself must fail; there is no
    // handshake to await.
    options.lookup =
        std::make_shared<ScriptedLookup>(std::vector<Result<LookupItem, LookupError>>{});
    auto client = bind_or_fail(std::move(options));
    runtime::EventLoop loop;
    auto started =
        loop.block_on(client.connect(addressing::EndpointId::of(random_key_pair()), alpn_of(1)));
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().is<connect_error::NoAddress>()) << started.error().debug();
}

TEST(Endpoint, OwnAddressIsConcreteAndPublished) {
    auto lookup = std::make_shared<ScriptedLookup>(std::vector<Result<LookupItem, LookupError>>{});
    auto options = loopback_options();
    options.lookup = lookup;
    auto endpoint = bind_or_fail(std::move(options));
    const auto own = endpoint.address();
    ASSERT_EQ(own.ip_addresses.size(), 1u);
    const auto& address = *own.ip_addresses.begin();
    EXPECT_EQ(address.ip, boost::asio::ip::address_v4::loopback());
    // The address must carry the port really bound, since a peer cannot dial port 0.
    EXPECT_NE(address.port, 0);
    const auto published = lookup->first_published();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->ip_addresses, own.ip_addresses);
}

TEST(Endpoint, BindingAPortInUseFailsWithItsReason) {
    auto first = bind_or_fail(loopback_options());
    auto options = loopback_options();
    // The first endpoint lives to the end of the test, so the concrete port copied from it is
    // still taken when the second one binds.
    options.ipv4_bind = *first.address().ip_addresses.begin();
    auto second = Endpoint::bind(std::move(options));
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().is<bind_error::Socket>());
    // The text is matched on a piece of the system's own wording for an address already in use,
    // which shows that the cause was carried along.
    EXPECT_NE(second.error().message().find("in use"), std::string::npos)
        << second.error().message();
}

TEST(Endpoint, AHandshakeNobodyAnswersEndsAtItsTimeOut) {
    boost::asio::io_context context;
    // This socket is bound but never read. With the port taken, no port-unreachable reply can end
    // the attempt early, so the handshake has to run into its 300 ms limit.
    boost::asio::ip::udp::socket silent(context, {boost::asio::ip::address_v4::loopback(), 0});
    auto client = bind_or_fail(loopback_options());
    TransportConfig impatient;
    impatient.handshake_timeout = std::chrono::milliseconds(300);
    // The socket was bound to port 0, so the port to dial is read back from it.
    const addressing::EndpointAddress nobody{
        addressing::EndpointId::of(random_key_pair()),
        {},
        {{silent.local_endpoint().address(), silent.local_endpoint().port()}},
        {}};
    runtime::EventLoop loop;
    auto outcome = loop.block_on(connect_one(client, nobody, alpn_of(1), impatient));
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().is<connection_error::TimedOut>()) << outcome.error().debug();
}

TEST(Endpoint, DatagramsThatAreNoPacketsLeaveItServing) {
    auto server = bind_or_fail(loopback_options({alpn_of(1)}));
    auto client = bind_or_fail(loopback_options());
    const auto target = *server.address().ip_addresses.begin();
    {
        boost::asio::io_context context;
        boost::asio::ip::udp::socket raw(context, {boost::asio::ip::address_v4::loopback(), 0});
        const boost::asio::ip::udp::endpoint to(target.ip, target.port);
        // Empty (ngtcp2 would assert), a forged version negotiation, a long header cut short.
        const std::vector<Bytes> datagrams = {
            {},
            {0x80, 0, 0, 0, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1},
            {0xc0, 0, 0, 0, 1, 20},
            Bytes(1200, 0xff)};
        // The datagrams go out before the client dials, so the server meets them first. The
        // connection made afterwards is the actual check: it needs an endpoint that still reads
        // and answers.
        for (const auto& datagram : datagrams)
            raw.send_to(boost::asio::buffer(datagram), to);
    }
    runtime::EventLoop loop;
    auto [accepted, connected] = loop.block_on(connect_pair(server, client, alpn_of(1)));
    EXPECT_TRUE(accepted && connected);
}

} // namespace
} // namespace platform::quic
