#include "quic_fixture.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

namespace platform::quic {
namespace {

using namespace testing;
using namespace boost::asio::experimental::awaitable_operators;

// A client and a server endpoint on loopback, connected under one protocol.
class Connected : public ::testing::Test {
protected:
    void SetUp() override {
        auto [accepted, connected] = loop.block_on(connect_pair(server, client, protocol));
        ASSERT_TRUE(accepted) << accepted.error().message();
        ASSERT_TRUE(connected) << connected.error().message();
        server_side.emplace(std::move(*accepted));
        client_side.emplace(std::move(*connected));
    }

    const Alpn protocol = alpn_of(3);
    Endpoint server = bind_or_fail(loopback_options({protocol}));
    Endpoint client = bind_or_fail(loopback_options());
    runtime::EventLoop loop;
    std::optional<Connection> server_side;
    std::optional<Connection> client_side;
};

Bytes pattern(std::size_t size, Byte seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<Byte>(seed + i * 7 + i / 251);
    return bytes;
}

// Connections are handles: each coroutine below keeps its own copy.

// Sends `request` on a new stream and reads the answer to its end.
runtime::Task<Bytes> ask(Connection connection, Bytes request) {
    auto stream = co_await connection.open_bi();
    EXPECT_TRUE(stream);
    EXPECT_TRUE(co_await write_all(stream->send, request));
    EXPECT_TRUE(co_await stream->send.finish());
    auto answer = co_await read_to_end(stream->recv);
    co_return answer.value_or(Bytes{});
}

// Answers one stream with what it read, reversed.
runtime::Task<Bytes> answer_reversed(Connection connection) {
    auto stream = co_await connection.accept_bi();
    EXPECT_TRUE(stream);
    auto request = co_await read_to_end(stream->recv);
    EXPECT_TRUE(request);
    Bytes reply(request->rbegin(), request->rend());
    EXPECT_TRUE(co_await write_all(stream->send, reply));
    EXPECT_TRUE(co_await stream->send.finish());
    co_return *request;
}

TEST_F(Connected, TwoStreamsOneAfterTheOtherCarryTheirOwnBytes) {
    // As a sync session: a short exchange on the first stream, then a long one on the second.
    const auto first = pattern(300, 1);
    const auto second = pattern(3 << 20, 2);
    auto [asked_first, answered_first] =
        loop.block_on(ask(*client_side, first) && answer_reversed(*server_side));
    EXPECT_EQ(answered_first, first);
    EXPECT_EQ(asked_first, Bytes(first.rbegin(), first.rend()));
    auto [asked_second, answered_second] =
        loop.block_on(ask(*client_side, second) && answer_reversed(*server_side));
    EXPECT_EQ(answered_second, second);
    EXPECT_EQ(asked_second, Bytes(second.rbegin(), second.rend()));
}

runtime::Task<void> send_then_close(Connection connection, Bytes data, std::string reason) {
    auto stream = co_await connection.open_bi();
    EXPECT_TRUE(co_await write_all(stream->send, data));
    EXPECT_TRUE(co_await stream->send.finish());
    connection.close(42, reason);
}

runtime::Task<std::tuple<Bytes, ConnectionError>> receive_until_closed(Connection connection) {
    auto stream = co_await connection.accept_bi();
    auto bytes = co_await read_to_end(stream->recv);
    EXPECT_TRUE(bytes) << bytes.error().debug();
    co_return std::tuple{bytes.value_or(Bytes{}), co_await connection.closed()};
}

TEST_F(Connected, CloseDeliversFinishedStreamsThenTheCodeAndReason) {
    // Closing at once after finishing must not drop what the transport has not yet sent.
    const auto data = pattern(2 << 20, 9);
    const std::string long_reason(2000, 'r');
    auto [received, why] = loop.block_on(send_then_close(*client_side, data, long_reason) &&
                                         receive_until_closed(*server_side));
    EXPECT_EQ(received, data);
    const auto* closed = why.get_if<connection_error::ApplicationClosed>();
    ASSERT_NE(closed, nullptr) << why.debug();
    EXPECT_EQ(closed->code, 42u);
    // The transport carries at most 1024 bytes of reason.
    EXPECT_EQ(closed->reason, long_reason.substr(0, 1024));
    const auto local = loop.block_on(client_side->closed());
    EXPECT_TRUE(local.is<connection_error::LocallyClosed>()) << local.debug();
}

TEST_F(Connected, StreamsFailOnceTheConnectionIsClosed) {
    auto outcome = loop.block_on(
        [](Connection client_side,
           Connection server_side) -> runtime::Task<Result<std::size_t, runtime::StreamError>> {
            auto stream = co_await client_side.open_bi();
            EXPECT_TRUE(co_await write_all(stream->send, pattern(10, 0)));
            EXPECT_TRUE(co_await stream->send.flush());
            auto accepted = co_await server_side.accept_bi();
            EXPECT_TRUE(accepted);
            server_side.close(7, "bye");
            std::array<Byte, 64> buffer;
            // The ten bytes may or may not come first; then the reader must fail, never end.
            for (;;) {
                auto got = co_await stream->recv.read(buffer);
                if (!got || *got == 0)
                    co_return got;
            }
        }(*client_side, *server_side));
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().is<runtime::stream_error::BrokenPipe>()) << outcome.error().debug();
}

TEST_F(Connected, DroppingTheLastHandleClosesTheConnection) {
    auto copy = *client_side;
    client_side.reset();
    auto why =
        loop.block_on([](Connection copy,
                         Connection server_side) -> runtime::Task<std::optional<ConnectionError>> {
            {
                // A copy keeps it open: a stream still works; then the copy and the stream go.
                auto last = std::move(copy);
                auto stream = co_await last.open_bi();
                EXPECT_TRUE(stream);
            }
            co_return co_await server_side.closed();
        }(std::move(copy), *server_side));
    ASSERT_TRUE(why);
    const auto* closed = why->get_if<connection_error::ApplicationClosed>();
    ASSERT_NE(closed, nullptr) << why->debug();
    EXPECT_EQ(closed->code, 0u);
}

TEST_F(Connected, EndpointCloseWaitsForItsConnections) {
    auto why = loop.block_on([](Endpoint client, Connection client_side,
                                Connection server_side) -> runtime::Task<ConnectionError> {
        co_await client.close();
        // Once close returns the connection has ended on this side; the peer heard of it.
        EXPECT_EQ((co_await client_side.closed()).name(), "LocallyClosed");
        co_return co_await server_side.closed();
    }(client, *client_side, *server_side));
    const auto* closed = why.get_if<connection_error::ApplicationClosed>();
    ASSERT_NE(closed, nullptr) << why.debug();
    auto next = loop.block_on(client.accept());
    EXPECT_FALSE(next.has_value());
}

} // namespace
} // namespace platform::quic
