// What the endpoint's actors add to a new connection: connecting by node id through the address
// book and exchanging one byte on the first stream, beside the same steps on the bare connection
// layer, both on loopback in the same run.

#include "corvane/net/address_book/address_book_discovery.hpp"
#include "corvane/net/endpoint/endpoint_api.hpp"
#include "corvane/net/endpoint/protocol_id.hpp"
#include "platform/base/invariant.hpp"
#include "platform/crypto/secure_random.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"

#include <benchmark/benchmark.h>

namespace corvane::net {
namespace {

using platform::Byte;
using platform::quic::Connection;
using platform::runtime::Task;

constexpr std::string_view protocol = "bench/first_stream/v1";
// Goes into the bare side's protocol id and into both nodes' settings, so that the two benchmarks
// speak for the same network.
const core::NetworkId network(platform::ByteArray<32>{});

/// The peer's half of the first stream: one byte back for the byte it reads.
Task<bool> answer_one_byte(Connection connection) {
    // Completes only once the dialer has written: a QUIC stream is unknown to the peer until a
    // frame for it arrives.
    auto stream = co_await connection.accept_bi();
    if (!stream)
        co_return false;
    std::array<Byte, 1> byte{};
    auto got = co_await stream->recv.read(byte);
    // The buffer holds one byte, so a good read reports exactly 1; an error or a stream that ended
    // without data counts as failure.
    if (!got || *got != 1)
        co_return false;
    if (!co_await stream->send.write(byte))
        co_return false;
    co_return (co_await stream->send.finish()).has_value();
}

/// The dialer's half: a stream opened, one byte there and back, then the connection closed.
Task<bool> exchange_one_byte(Connection connection) {
    auto stream = co_await connection.open_bi();
    if (!stream)
        co_return false;
    std::array<Byte, 1> byte{7};
    // The dialer has to write first. If both halves began with a read, the peer would never learn
    // of the stream and both would wait.
    if (!co_await stream->send.write(byte))
        co_return false;
    auto got = co_await stream->recv.read(byte);
    // Closed only after the read has finished, because closing earlier could discard the answer
    // still on its way. It runs before the result is checked, so a failed read closes the
    // connection too.
    connection.close(0, "done");
    co_return got.has_value() && *got == 1;
}

class OneByteHandler : public AlpnHandler {
public:
    std::string debug_text() const override { return "OneByteHandler"; }
    // The listener's counterpart to serve(): the same answer_one_byte() does the work, and its
    // bool becomes the result type that the handler interface asks for.
    Task<platform::Result<void, std::string>> accept(Connection connection) override {
        if (!co_await answer_one_byte(std::move(connection)))
            co_return std::unexpected(std::string("no byte"));
        co_return platform::Result<void, std::string>{};
    }
};

platform::quic::Endpoint bare_endpoint(const platform::quic::Alpn& alpn) {
    platform::ByteArray<32> seed;
    // A fresh key for each call gives server and client different identities.
    platform::crypto::secure_random_fill(seed);
    platform::quic::EndpointOptions options(
        platform::crypto::Ed25519KeyPair::from_seed(platform::crypto::SecretArray<32>(seed)));
    // Port 0 lets the system pick a free port, so both endpoints can bind on one host; the client
    // learns the server's port from server.address().
    options.ipv4_bind =
        platform::addressing::SocketAddress{boost::asio::ip::address_v4::loopback(), 0};
    options.ipv6_bind.reset();
    options.alpns = {alpn};
    auto endpoint = platform::quic::Endpoint::bind(std::move(options));
    if (!endpoint)
        platform::invariant_broken(endpoint.error().message());
    return *std::move(endpoint);
}

/// Answers every connection to the bare endpoint, one after the other.
Task<void> serve(platform::quic::Endpoint server) {
    // Ends when accept() yields nothing. A connection that fails on the way is skipped and the
    // outcome of an exchange is dropped, so one failure does not stop the server; the dialer's
    // side reports it.
    while (auto incoming = co_await server.accept()) {
        auto connecting = std::move(*incoming).accept();
        if (!connecting)
            continue;
        if (auto connection = co_await connecting->established())
            (void)co_await answer_one_byte(*std::move(connection));
    }
}

// The arguments are taken by value, so the coroutine's frame owns them across every suspension.
// Connecting takes two steps, the attempt and then the finished handshake, and both are measured.
Task<bool> connect_and_exchange(platform::quic::Endpoint client,
                                platform::addressing::EndpointAddress server,
                                platform::quic::Alpn alpn) {
    auto connecting = co_await client.connect(std::move(server), alpn);
    if (!connecting)
        co_return false;
    auto connection = co_await connecting->established();
    if (!connection)
        co_return false;
    co_return co_await exchange_one_byte(*std::move(connection));
}

void bare_connect_and_first_stream(benchmark::State& state) {
    const auto alpn = protocol_id(protocol, network);
    auto server = bare_endpoint(alpn);
    auto client = bare_endpoint(alpn);
    platform::runtime::ActorSpawner server_loop;
    // The answering side runs on an executor of its own, because the loop below is busy blocking
    // on the dialer's half. The task gets a copy of the endpoint; the local one still serves for
    // address() and close().
    auto serving = platform::runtime::TaskHandle::spawn(server_loop.executor(), serve(server));
    platform::runtime::EventLoop loop;
    for (auto _ : state) {
        const bool ok = loop.block_on(connect_and_exchange(client, server.address(), alpn));
        if (!ok)
            state.SkipWithError("exchange failed");
    }
    // The accepting task is stopped before the endpoint it waits on is closed.
    serving.abort();
    loop.block_on(server.close());
}
// Wall time is what counts here: much of a round is spent on the server's executor or waiting for
// packets, which the CPU time of the benchmark's thread would not show.
BENCHMARK(bare_connect_and_first_stream)->UseRealTime();

/// A node as the network start-up makes one: an address book and the endpoint actor on it.
struct Node {
    // Each start-up step is waited for in turn, so a constructed node is ready for use. The
    // endpoint gets the same book that the member holds, so an entry inserted there later serves
    // its dials by id.
    Node()
        : key(core::SigningKey::new_random()),
          book(*loop.block_on(platform::runtime::spawn<AddressBookActor>(
              loop, platform::runtime::Parent::none(), *store::SqliteStore::open({})))) {
        auto actor = loop.block_on(platform::runtime::spawn<EndpointActor>(
            loop, platform::runtime::Parent::none(),
            EndpointSettings{
                {},
                network,
                key,
                platform::addressing::SocketAddress{boost::asio::ip::address_v4::loopback(), 0},
                std::nullopt,
                book}));
        if (!actor)
            platform::invariant_broken(actor.error().message());
        loop.block_on(api.set_actor(*actor));
    }

    // Declared first because members are initialised in this order and the initialiser of the book
    // already spawns on the loop. Being destroyed in reverse order, the loop also outlives the
    // other members.
    platform::runtime::ActorSpawner loop;
    core::SigningKey key;
    AddressBook book;
    EndpointApi api;
};

void actors_connect_by_id_and_first_stream(benchmark::State& state) {
    Node dialer, listener;
    platform::runtime::EventLoop loop;
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    const bool ready = loop.block_on([](Node& listener, Node& dialer) -> Task<bool> {
        // The handler is in place before the dialer learns the listener's address, so the first
        // dial already finds the protocol served.
        if (!co_await listener.api.register_protocol(std::string(protocol),
                                                     std::make_shared<OneByteHandler>()))
            co_return false;
        auto endpoint = co_await listener.api.endpoint();
        if (!endpoint)
            co_return false;
        // Only the dialer's book is filled, under the listener's public key, which is the id
        // dialled in the timed loop. The listener needs no entry, as it only answers.
        auto info = addrs::UnsignedTransportInfo::from_address({endpoint->address()});
        co_return co_await dialer.book.insert_transport_info(listener.key.verifying_key(), info);
    }(listener, dialer));
    // No return is needed: after an error reported before the loop, the loop runs no iteration.
    if (!ready)
        state.SkipWithError("set-up failed");
    for (auto _ : state) {
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
        const bool ok = loop.block_on([](Node& listener, Node& dialer) -> Task<bool> {
            // Yields a connection ready for streams, so this one call stands against both
            // connect() and established() on the bare side. The exchange that follows is the same
            // function in both benchmarks.
            auto connection =
                co_await dialer.api.connect(listener.key.verifying_key(), std::string(protocol));
            if (!connection)
                co_return false;
            co_return co_await exchange_one_byte(*std::move(connection));
        }(listener, dialer));
        if (!ok)
            state.SkipWithError("exchange failed");
    }
}
BENCHMARK(actors_connect_by_id_and_first_stream)->UseRealTime();

} // namespace
} // namespace corvane::net
