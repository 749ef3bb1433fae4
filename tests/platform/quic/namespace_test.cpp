/*
 * Runs endpoints inside network namespaces, where packet loss, changing addresses and a second
 * host can be arranged apart from the machine's own network. The loss and address tests do nothing
 * unless they are inside one. The session test plays two roles in two processes, chosen by
 * test_role: the acceptor binds and answers with its id and port, and the initiator parses that
 * line and dials. Both then walk through the same framed exchange in lockstep, so a change to the
 * frames or the message order must be made on both sides.
 */
#include "other_side.hpp"
#include "platform/base/hex.hpp"
#include "quic_fixture.hpp"
#include "support/test_namespace.hpp"

#include <algorithm>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <condition_variable>
#include <cstdio>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mutex>

namespace platform::quic {
namespace {

using namespace testing;
using namespace boost::asio::experimental::awaitable_operators;
using namespace std::chrono_literals;
using test_support::inside_namespace_with_loopback;
using test_support::inside_test_namespace;
using test_support::run_command;
using test_support::run_current_test_in_namespace;
using test_support::test_role;

// Long enough for a loaded machine; the bound only keeps a broken run from hanging.
constexpr std::chrono::milliseconds patience = 30s;

// Connections are handles: each coroutine below keeps its own copies.
runtime::Task<void> send_until_closed(Connection sender, Connection receiver, Bytes data) {
    auto stream = co_await sender.open_bi();
    EXPECT_TRUE(co_await write_all(stream->send, data));
    EXPECT_TRUE(co_await stream->send.finish());
    // This waits on the accepting side's own handle, which receive_then_close closes locally, so
    // the wait does not depend on the close crossing the lossy link.
    co_await receiver.closed();
}

runtime::Task<Bytes> receive_then_close(Connection receiver) {
    auto stream = co_await receiver.accept_bi();
    auto bytes = co_await read_to_end(stream->recv);
    // The close comes only after the stream was read to its end; an earlier one would cut off data
    // still on its way.
    receiver.close(0, "received");
    co_return bytes.value_or(Bytes{});
}

TEST(Namespace, TenMegabytesArriveWholeThroughOneFifthLoss) {
    // The rule below belongs only in the namespace. It draws a number from 0 to 4 for each UDP
    // datagram and drops it on 0, so the loss is one in five on average and has no fixed rhythm.
    // Both endpoints send from this one host, so a single output chain covers both directions.
    if (!inside_namespace_with_loopback())
        return;
    // Every fifth UDP datagram on its way out is dropped, in both directions.
    ASSERT_TRUE(run_command(
        "nft -f - <<'EOF'\n"
        "table inet loss {\n"
        "  chain out { type filter hook output priority 0; meta l4proto udp numgen random mod 5 "
        "== 0 counter drop; }\n"
        "}\n"
        "EOF"));
    auto server = bind_or_fail(loopback_options({alpn_of(1)}));
    auto client = bind_or_fail(loopback_options());
    Bytes data(10 << 20);
    // The second term keeps the pattern from repeating every 256 bytes. Byte 0 is 0, but byte 4096
    // is 4096 * 31 + 1, whose low eight bits are 1, so a block landing 4096 bytes off would show.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<Byte>(i * 31 + i / 4093);
    runtime::EventLoop loop;
    const auto received =
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
        loop.block_on([](Endpoint& server, Endpoint& client, Bytes data) -> runtime::Task<Bytes> {
            auto [accepted, connected] = co_await connect_pair(server, client, alpn_of(1));
            if (!accepted || !connected) {
                ADD_FAILURE() << "no connection";
                co_return Bytes{};
            }
            co_return co_await (send_until_closed(*connected, *accepted, std::move(data)) &&
                                receive_then_close(*accepted));
        }(server, client, data));
    EXPECT_EQ(received.size(), data.size());
    // The size has its own check above, so a transfer cut short reports how much arrived; this one
    // only says whether the contents match.
    EXPECT_TRUE(received == data);
    // The filter really dropped datagrams on the way.
    EXPECT_TRUE(run_command("nft list chain inet loss out | grep -Eq 'packets [1-9]'"));
}

// Records what the endpoint publishes and lets a test wait for a publication it expects.
class PublishedAddresses : public AddressLookup {
public:
    // Null is enough here because the test that uses this class never connects by id.
    std::unique_ptr<LookupStream> resolve(const addressing::EndpointId&) override {
        return nullptr;
    }
    runtime::Task<void> publish(OwnAddresses own) override {
        std::lock_guard lock(mutex_);
        latest_ = std::move(own);
        changed_.notify_all();
        co_return;
    }
    /// Waits, boundedly, until the latest publication satisfies `wanted`.
    template <typename Wanted> bool wait_for(Wanted wanted) {
        // The condition runs with the mutex held, so it must not call back into this object. It is
        // also tried before anything was published, against an empty value, so a wait for an
        // absent address succeeds at once unless the address was seen first.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return wanted(latest_); });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Only the last publication is kept. One that is quickly replaced may go unseen, so a wait
    // should ask for a state that lasts.
    OwnAddresses latest_;
};

bool has_ip(const OwnAddresses& own, const char* ip) {
    const auto wanted = boost::asio::ip::make_address(ip);
    // Ports are ignored, since the system picks them.
    return std::ranges::any_of(own.ip_addresses, [&](const auto& a) { return a.ip == wanted; });
}

TEST(Namespace, AddressesThatComeAndGoArePublished) {
    if (!inside_namespace_with_loopback())
        return;
    auto lookup = std::make_shared<PublishedAddresses>();
    // The wildcard is safe here: the namespace has no interface but its own loopback.
    auto options = loopback_options();
    options.ipv4_bind = addressing::SocketAddress{boost::asio::ip::address_v4::any(), 0};
    options.lookup = lookup;
    auto endpoint = bind_or_fail(std::move(options));
    EXPECT_TRUE(lookup->wait_for([](const auto& own) { return has_ip(own, "127.0.0.1"); }));
    // The endpoint is bound to the wildcard, which no peer can dial, so it must list the addresses
    // of its interfaces instead.
    for (const auto& address : endpoint.address().ip_addresses)
        EXPECT_FALSE(address.ip.is_unspecified());
    ASSERT_TRUE(run_command("ip addr add 10.77.0.1/24 dev lo"));
    // The deletion below must wait for this publication; an add and a delete in quick succession
    // could pass without the address ever being seen.
    EXPECT_TRUE(lookup->wait_for([](const auto& own) { return has_ip(own, "10.77.0.1"); }));
    // The endpoint's own report must agree with what it published. The temporary only wraps the
    // address set so that has_ip can search it.
    EXPECT_TRUE(has_ip(OwnAddresses{{}, endpoint.address().ip_addresses, {}}, "10.77.0.1"));
    ASSERT_TRUE(run_command("ip addr del 10.77.0.1/24 dev lo"));
    EXPECT_TRUE(lookup->wait_for([](const auto& own) { return !has_ip(own, "10.77.0.1"); }));
}

// A framed exchange of our own in the shape of a sync session: a greeting on the first stream,
// then numbered messages both ways on a second, each frame a four-byte length and its bytes.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
runtime::Task<Result<void, runtime::StreamError>> write_frame(runtime::SendStream& stream,
                                                              const std::string& text) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    const auto size = static_cast<std::uint32_t>(text.size());
    // The length goes out with its highest byte first: a text of 300 bytes gives 0, 0, 1, 44.
    const Bytes header{Byte(size >> 24), Byte(size >> 16), Byte(size >> 8), Byte(size)};
    if (auto written = co_await write_all(stream, header); !written)
        co_return written;
    co_return co_await write_all(stream, as_bytes(text));
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
runtime::Task<std::optional<std::string>> read_frame(runtime::RecvStream& stream) {
    std::array<Byte, 4> header;
    std::size_t have = 0;
    // A read may return fewer bytes than asked for, so each pass continues where the last one
    // stopped. Zero bytes means the end of the stream, which gives no frame, just as an error
    // does, even between two frames.
    while (have < header.size()) {
        auto got = co_await stream.read(std::span(header).subspan(have));
        if (!got || *got == 0)
            co_return std::nullopt;
        have += *got;
    }
    // This reverses the header: 0, 0, 1, 44 becomes 1 << 8 | 44 = 300. The first byte is widened
    // before its shift, because a value of 128 or more moved up by 24 would not fit a plain int.
    std::string text(std::size_t(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3],
                     '\0');
    // An empty text skips this loop, so no read waits for bytes that will not come.
    for (have = 0; have < text.size();) {
        auto got = co_await stream.read(
            std::span(reinterpret_cast<Byte*>(text.data()) + have, text.size() - have));
        if (!got || *got == 0)
            co_return std::nullopt;
        have += *got;
    }
    co_return text;
}

constexpr int framed_messages = 200;

runtime::Task<bool> run_initiator(Connection connection) {
    auto greeting = co_await connection.open_bi();
    if (!greeting || !co_await write_frame(greeting->send, "hello"))
        co_return false;
    // A failed read gives an empty optional, which differs from any text, so one comparison covers
    // both a lost and a wrong frame.
    if (co_await read_frame(greeting->recv) != "welcome")
        co_return false;
    auto session = co_await connection.open_bi();
    if (!session)
        co_return false;
    // One message is under way at a time: this side writes and then reads, while run_acceptor
    // reads and then writes. If both began with a read, the session would stand still.
    for (int i = 0; i < framed_messages; ++i) {
        if (!co_await write_frame(session->send, fmt::format("message {}", i)) ||
            co_await read_frame(session->recv) != fmt::format("answer {}", i))
            co_return false;
    }
    // The last answer has been read by now, so closing loses nothing. The acceptor compares this
    // reason word for word.
    connection.close(0, "initiator done");
    co_return true;
}

runtime::Task<bool> run_acceptor(Connection connection) {
    auto greeting = co_await connection.accept_bi();
    if (!greeting || co_await read_frame(greeting->recv) != "hello" ||
        !co_await write_frame(greeting->send, "welcome"))
        co_return false;
    auto session = co_await connection.accept_bi();
    if (!session)
        co_return false;
    for (int i = 0; i < framed_messages; ++i) {
        if (co_await read_frame(session->recv) != fmt::format("message {}", i) ||
            !co_await write_frame(session->send, fmt::format("answer {}", i)))
            co_return false;
    }
    // The acceptor stays until the initiator hangs up. Returning right after the last answer would
    // let its handles go and close the connection from this side, perhaps before that answer was
    // read.
    const auto why = co_await connection.closed();
    const auto* closed = why.get_if<connection_error::ApplicationClosed>();
    co_return closed != nullptr && closed->reason == "initiator done";
}

const Alpn session_protocol = alpn_of(0x5e);

// The accepting side, in a host of its own: serves one connection.
void serve_on_the_other_side() {
    auto options = loopback_options({session_protocol});
    options.ipv4_bind = addressing::SocketAddress{boost::asio::ip::make_address(other_address), 0};
    auto server = bind_or_fail(std::move(options));
    // The port is known only after binding, and the initiator cannot dial before it has this line,
    // so the answer goes out between the bind and the accept.
    answer(fmt::format("{} {}", server.id().to_hex(), server.address().ip_addresses.begin()->port));
    runtime::EventLoop loop;
    EXPECT_TRUE(loop.block_on([](Endpoint server) -> runtime::Task<bool> {
        auto connection = co_await accept_one(server);
        co_return connection&& co_await run_acceptor(*connection);
    }(server)));
}

// The test's own side: runs the initiating side against the other.
void initiate_from_own_side() {
    OtherSide acceptor("acceptor");
    const auto answered = acceptor.answer(patience);
    ASSERT_TRUE(answered);
    std::array<char, 128> id_hex{};
    unsigned port = 0;
    // The width 127 leaves room for the terminating zero in the 128-byte buffer. A result of 2
    // means that both the id and the port were read.
    ASSERT_EQ(std::sscanf(answered->c_str(), "%127s %u", id_hex.data(), &port), 2);
    const auto id_bytes = from_hex(id_hex.data());
    ASSERT_TRUE(id_bytes);
    const auto id = addressing::EndpointId::from_bytes(*id_bytes);
    ASSERT_TRUE(id);

    auto options = loopback_options();
    options.ipv4_bind = addressing::SocketAddress{boost::asio::ip::make_address(own_address), 0};
    auto client = bind_or_fail(std::move(options));
    const addressing::EndpointAddress server{
        *id, {}, {{boost::asio::ip::make_address(other_address), std::uint16_t(port)}}, {}};
    runtime::EventLoop loop;
    EXPECT_TRUE(loop.block_on([](Endpoint client, addressing::EndpointAddress server,
                                 addressing::EndpointId id) -> runtime::Task<bool> {
        auto connection = co_await connect_one(client, server, session_protocol);
        // The id came from the other process, so it is compared with the one the connection
        // reports before any frame is sent.
        co_return connection && connection->remote_id() == id&& co_await run_initiator(*connection);
    }(client, server, *id)));
    // The result above covers only this process. The acceptor's own checks fail elsewhere and
    // reach this test through its success.
    EXPECT_TRUE(acceptor.succeeded(patience));
}

TEST(Namespace, TwoProcessesRunAFramedSessionOverTwoStreams) {
    // The namespace is checked before the role: outside one, the test hands itself over and does
    // nothing else here. Inside, a process without the acceptor role is the initiator.
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    if (test_role() == "acceptor")
        return serve_on_the_other_side();
    initiate_from_own_side();
}

} // namespace
} // namespace platform::quic
