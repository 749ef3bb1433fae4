// What the connection layer costs on loopback: a handshake, a 300-byte request and answer on an
// open connection, directly and through a relay server, and one stream's throughput beside the
// floor for it, a plain UDP echo of 1200-byte datagrams measured in the same run.

#include "platform/base/invariant.hpp"
#include "platform/crypto/secure_random.hpp"
#include "platform/quic/endpoint.hpp"
#include "platform/runtime/byte_stream.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"
#include "support/loopback_relay.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <thread>

namespace platform::quic {
namespace {

using namespace boost::asio::experimental::awaitable_operators;
using boost::asio::ip::udp;
using namespace std::chrono_literals;
using test_support::LoopbackRelay;

crypto::Ed25519KeyPair random_key_pair() {
    ByteArray<32> seed;
    crypto::secure_random_fill(seed);
    return crypto::Ed25519KeyPair::from_seed(crypto::SecretArray<32>(seed));
}

const Alpn protocol = [] {
    Alpn alpn;
    alpn.fill(0x42);
    return alpn;
}();

Endpoint bind_endpoint(EndpointOptions options) {
    options.alpns = {protocol};
    auto endpoint = Endpoint::bind(std::move(options));
    if (!endpoint)
        invariant_broken(endpoint.error().message());
    return std::move(*endpoint);
}

Endpoint loopback_endpoint() {
    EndpointOptions options(random_key_pair());
    options.ipv4_bind = addressing::SocketAddress{boost::asio::ip::address_v4::loopback(), 0};
    options.ipv6_bind.reset();
    return bind_endpoint(std::move(options));
}

// An endpoint that speaks UDP on one address family only and keeps a relay.
Endpoint relayed_endpoint(const boost::asio::ip::address& loopback, const std::string& relay) {
    EndpointOptions options(random_key_pair());
    options.ipv4_bind.reset();
    options.ipv6_bind.reset();
    (loopback.is_v4() ? options.ipv4_bind : options.ipv6_bind) =
        addressing::SocketAddress{loopback, 0};
    options.relays.urls = {relay};
    auto endpoint = bind_endpoint(std::move(options));
    // A datagram for a client the relay does not know yet is dropped, and the handshake would
    // wait for its retransmission: start only once the endpoint has its relay.
    for (auto waited = 0ms; !endpoint.address().relay_urls.contains(relay); waited += 1ms) {
        if (waited > 10s)
            invariant_broken("the relay did not take the endpoint");
        std::this_thread::sleep_for(1ms);
    }
    return endpoint;
}

// Endpoints are handles: each coroutine keeps its own copy.
runtime::Task<std::optional<Connection>> accept_one(Endpoint endpoint) {
    auto incoming = co_await endpoint.accept();
    if (!incoming)
        co_return std::nullopt;
    auto connecting = std::move(*incoming).accept();
    if (!connecting)
        co_return std::nullopt;
    auto connection = co_await connecting->established();
    if (!connection)
        co_return std::nullopt;
    co_return std::move(*connection);
}

runtime::Task<std::optional<Connection>> connect_one(Endpoint from,
                                                     addressing::EndpointAddress to) {
    auto connecting = co_await from.connect(std::move(to), protocol);
    if (!connecting)
        co_return std::nullopt;
    auto connection = co_await connecting->established();
    if (!connection)
        co_return std::nullopt;
    co_return std::move(*connection);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
runtime::Task<bool> read_exactly(runtime::RecvStream& stream, std::span<Byte> buffer) {
    while (!buffer.empty()) {
        auto got = co_await stream.read(buffer);
        if (!got || *got == 0)
            co_return false;
        buffer = buffer.subspan(*got);
    }
    co_return true;
}

void quic_handshake(benchmark::State& state) {
    auto server = loopback_endpoint();
    auto client = loopback_endpoint();
    runtime::EventLoop loop;
    for (auto _ : state) {
        auto [accepted, connected] =
            loop.block_on(accept_one(server) && connect_one(client, server.address()));
        if (!accepted || !connected)
            state.SkipWithError("handshake failed");
    }
}
BENCHMARK(quic_handshake)->UseRealTime();

// A connected pair whose server side runs its part on a thread of its own, as a peer would. The
// client dials the server's own address, or with `relay` only its id and that relay.
struct ConnectedPair {
    Endpoint server;
    Endpoint client;
    runtime::ActorSpawner server_loop;
    runtime::EventLoop client_loop;
    std::optional<Connection> client_side;

    template <typename Serve>
    ConnectedPair(Endpoint server_endpoint, Endpoint client_endpoint, Serve serve,
                  std::optional<std::string> relay = std::nullopt)
        : server(std::move(server_endpoint)), client(std::move(client_endpoint)) {
        // The task runs later, on the server's thread: it gets what it needs as parameters, by
        // value, so that nothing it reads lives in a closure that is already gone.
        server_task.emplace(
            runtime::TaskHandle::spawn(server_loop.executor(), accept_and_serve(server, serve)));
        auto dial =
            relay ? addressing::EndpointAddress{server.id(), {*relay}, {}, {}} : server.address();
        client_side = client_loop.block_on(connect_one(client, std::move(dial)));
    }
    template <typename Serve>
    explicit ConnectedPair(Serve serve)
        : ConnectedPair(loopback_endpoint(), loopback_endpoint(), serve) {}
    ~ConnectedPair() { server_task.reset(); }

    template <typename Serve>
    static runtime::Task<void> accept_and_serve(Endpoint server, Serve serve) {
        auto connection = co_await accept_one(std::move(server));
        if (connection)
            co_await serve(*connection);
    }

    std::optional<runtime::TaskHandle> server_task;
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
runtime::Task<void> echo_300_byte_requests(Connection& connection) {
    auto stream = co_await connection.accept_bi();
    std::array<Byte, 300> request;
    while (stream && co_await read_exactly(stream->recv, request))
        (void)co_await runtime::write_all(stream->send, request);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
runtime::Task<bool> round_trip(BiStream& stream, ByteView request, std::span<Byte> answer) {
    co_return (co_await runtime::write_all(stream.send, request)).has_value() &&
        co_await read_exactly(stream.recv, answer);
}

void measure_round_trips(benchmark::State& state, ConnectedPair& pair) {
    auto& loop = pair.client_loop;
    if (!pair.client_side) {
        state.SkipWithError("not connected");
        return;
    }
    auto stream = loop.block_on(pair.client_side->open_bi());
    if (!stream) {
        state.SkipWithError("no stream");
        return;
    }
    std::array<Byte, 300> request{};
    std::array<Byte, 300> answer{};
    for (auto _ : state) {
        const bool ok = loop.block_on(round_trip(*stream, request, answer));
        if (!ok)
            state.SkipWithError("round trip failed");
    }
}

void quic_round_trip_300_bytes(benchmark::State& state) {
    ConnectedPair pair(echo_300_byte_requests);
    measure_round_trips(state, pair);
}
BENCHMARK(quic_round_trip_300_bytes)->UseRealTime();

// The server speaks UDP on IPv6 only and the client on IPv4 only: no direct path can exist, so
// every datagram goes through the relay, as between two hosts behind NATs that hole punching
// cannot open.
void quic_round_trip_300_bytes_through_relay(benchmark::State& state) {
    LoopbackRelay relay;
    ConnectedPair pair(relayed_endpoint(boost::asio::ip::address_v6::loopback(), relay.url()),
                       relayed_endpoint(boost::asio::ip::address_v4::loopback(), relay.url()),
                       echo_300_byte_requests, relay.url());
    measure_round_trips(state, pair);
    if (pair.client_side && pair.client_side->on_direct_path())
        state.SkipWithError("the connection left the relay");
}
BENCHMARK(quic_round_trip_300_bytes_through_relay)->UseRealTime();

constexpr std::size_t throughput_bytes = 8 << 20;

// Sends `data` on a stream of its own and waits for the one-byte answer that it all arrived.
runtime::Task<bool> send_and_await_answer(Connection connection, ByteView data) {
    auto stream = co_await connection.open_bi();
    if (!stream || !co_await runtime::write_all(stream->send, data) ||
        !co_await stream->send.finish())
        co_return false;
    std::array<Byte, 1> done;
    co_return co_await read_exactly(stream->recv, done);
}

void quic_stream_throughput(benchmark::State& state) {
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    ConnectedPair pair([](Connection& connection) -> runtime::Task<void> {
        std::vector<Byte> buffer(64 * 1024);
        for (;;) {
            auto stream = co_await connection.accept_bi();
            if (!stream)
                co_return;
            while (true) {
                auto got = co_await stream->recv.read(buffer);
                if (!got || *got == 0)
                    break;
            }
            const Byte done = 1;
            (void)co_await runtime::write_all(stream->send, {&done, 1});
            (void)co_await stream->send.finish();
        }
    });
    auto& loop = pair.client_loop;
    const Bytes data(throughput_bytes, 0x5a);
    for (auto _ : state) {
        const bool ok = loop.block_on(send_and_await_answer(*pair.client_side, data));
        if (!ok)
            state.SkipWithError("transfer failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * throughput_bytes));
}
BENCHMARK(quic_stream_throughput)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor for throughput: a thread echoes 1200-byte datagrams on loopback; the sender keeps
// a window of them in flight, as a transport would.
void udp_echo_1200_byte_datagrams(benchmark::State& state) {
    constexpr int window = 32;
    boost::asio::io_context context;
    udp::socket echo(context, {boost::asio::ip::address_v4::loopback(), 0});
    udp::socket sender(context, {boost::asio::ip::address_v4::loopback(), 0});
    sender.set_option(boost::asio::socket_base::receive_buffer_size(1 << 20));
    std::atomic<bool> running{true};
    std::thread echoing([&] {
        std::array<Byte, 1500> buffer;
        udp::endpoint from;
        while (running) {
            const auto size = echo.receive_from(boost::asio::buffer(buffer), from);
            echo.send_to(boost::asio::buffer(buffer.data(), size), from);
        }
    });
    const auto to = echo.local_endpoint();
    std::array<Byte, 1200> datagram{};
    std::array<Byte, 1500> back;
    for (auto _ : state) {
        for (int i = 0; i < window; ++i)
            sender.send_to(boost::asio::buffer(datagram), to);
        for (int i = 0; i < window; ++i)
            sender.receive(boost::asio::buffer(back));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * window * 1200);
    running = false;
    sender.send_to(boost::asio::buffer(datagram), to);
    echoing.join();
}
BENCHMARK(udp_echo_1200_byte_datagrams)->UseRealTime();

} // namespace
} // namespace platform::quic
