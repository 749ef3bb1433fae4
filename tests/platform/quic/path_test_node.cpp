// A node of the relay and hole-punching tests, started by them inside a host of a test network.
// It binds an endpoint whose relay map holds one URL, tells what it publishes, and takes one
// command a line on its standard input:
//   serve                    answer every stream of every connection with what it carried
//   connect ID URL           connect to the endpoint ID, known only by id and relay URL
//   echo N                   send N bytes on a new stream and read them back
//   wait-direct              tell once the connection runs over a direct path
// Each answer is one line on standard output.

#include "platform/base/hex.hpp"
#include "platform/quic/endpoint.hpp"
#include "platform/runtime/byte_stream.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"
#include "platform/runtime/time.hpp"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>

namespace {

using namespace platform;
using namespace platform::quic;
using namespace std::chrono_literals;

std::mutex output_lock;

template <typename... Args> void say(fmt::format_string<Args...> format, Args&&... args) {
    std::lock_guard lock(output_lock);
    std::fputs((fmt::format(format, std::forward<Args>(args)...) + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Tells every change of what the endpoint publishes; finds nobody.
class PrintingLookup : public AddressLookup {
public:
    std::unique_ptr<LookupStream> resolve(const addressing::EndpointId&) override {
        return nullptr;
    }
    runtime::Task<void> publish(OwnAddresses own) override {
        for (const auto& url : own.relay_urls)
            say("published relay {}", url);
        co_return;
    }
};

const Alpn protocol = [] {
    Alpn alpn;
    alpn.fill(0x51);
    return alpn;
}();

// Sends back what the stream carried. The halves are kept until the connection ends: dropping
// them earlier would fail the peer's own finish.
runtime::Task<void> echo(Connection connection, BiStream stream) {
    auto bytes = co_await runtime::read_to_end(stream.recv);
    if (bytes && co_await runtime::write_all(stream.send, *bytes))
        (void)co_await stream.send.finish();
    co_await connection.closed();
}

runtime::Task<void> echo_streams(Connection connection) {
    std::vector<runtime::TaskHandle> streams;
    const auto executor = co_await boost::asio::this_coro::executor;
    while (auto stream = co_await connection.accept_bi())
        streams.push_back(
            runtime::TaskHandle::spawn(executor, echo(connection, std::move(*stream))));
}

runtime::Task<void> serve(Endpoint endpoint) {
    std::vector<runtime::TaskHandle> connections;
    const auto executor = co_await boost::asio::this_coro::executor;
    while (auto incoming = co_await endpoint.accept()) {
        auto connecting = std::move(*incoming).accept();
        if (!connecting)
            continue;
        auto connection = co_await connecting->established();
        if (connection)
            connections.push_back(
                runtime::TaskHandle::spawn(executor, echo_streams(std::move(*connection))));
    }
}

runtime::Task<std::optional<Connection>> connect(Endpoint endpoint, std::string id_hex,
                                                 std::string url) {
    const auto bytes = from_hex(id_hex);
    const auto id = bytes ? addressing::EndpointId::from_bytes(*bytes) : std::nullopt;
    if (!id) {
        say("failed bad id");
        co_return std::nullopt;
    }
    auto connecting =
        co_await endpoint.connect(addressing::EndpointAddress{*id, {url}, {}, {}}, protocol);
    if (!connecting) {
        say("failed {}", connecting.error().message());
        co_return std::nullopt;
    }
    auto connection = co_await connecting->established();
    if (!connection) {
        say("failed {}", connection.error().message());
        co_return std::nullopt;
    }
    say("connected");
    co_return std::move(*connection);
}

runtime::Task<void> echo_bytes(Connection connection, std::size_t size) {
    Bytes data(size);
    for (std::size_t at = 0; at < size; ++at)
        data[at] = static_cast<Byte>(at * 7 + at / 251);
    auto stream = co_await connection.open_bi();
    if (!stream) {
        say("echo-failed {}", stream.error().message());
        co_return;
    }
    if (!co_await runtime::write_all(stream->send, data) || !co_await stream->send.finish()) {
        say("echo-failed writing");
        co_return;
    }
    const auto back = co_await runtime::read_to_end(stream->recv);
    if (!back || *back != data) {
        say("echo-failed {} bytes back", back ? back->size() : 0);
        co_return;
    }
    say("echoed {} {}", size, connection.on_direct_path() ? "direct" : "relayed");
}

// Bounded, so that a node that never gets there says so.
runtime::Task<void> wait_direct(Connection connection) {
    const auto direct = co_await runtime::with_timeout(connection.reaches_direct_path(), 30s);
    say("{}", direct && *direct ? "direct" : "not-direct");
}

// Drops the node's tasks and its connection on the loop's thread, then closes the endpoint.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
runtime::Task<void> shut_down(std::vector<runtime::TaskHandle>& waits,
                              std::optional<runtime::TaskHandle>& serving,
                              std::optional<Connection>& connection, Endpoint endpoint) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    waits.clear();
    serving.reset();
    connection.reset();
    co_await endpoint.close();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: path_test_node SEED RELAY_URL [TRUST_ANCHORS]\n", stderr);
        return 2;
    }
    crypto::SecretArray<32> seed(ByteArray<32>{static_cast<Byte>(std::atoi(argv[1]))});
    EndpointOptions options(crypto::Ed25519KeyPair::from_seed(seed));
    options.alpns = {protocol};
    options.lookup = std::make_shared<PrintingLookup>();
    options.ipv6_bind.reset();
    options.relays.urls = {argv[2]};
    if (argc > 3)
        options.relays.extra_trust_anchors = argv[3];
    options.transport.keep_alive_interval = 1s;
    auto endpoint = Endpoint::bind(std::move(options));
    if (!endpoint) {
        say("failed {}", endpoint.error().message());
        return 1;
    }
    say("id {}", endpoint->id().to_hex());
    runtime::ActorSpawner loop;
    std::optional<runtime::TaskHandle> serving;
    std::optional<Connection> connection;
    std::vector<runtime::TaskHandle> waits;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "serve") {
            serving = runtime::TaskHandle::spawn(loop.executor(), serve(*endpoint));
        } else if (command == "connect") {
            std::string id, url;
            words >> id >> url;
            connection = loop.block_on(connect(*endpoint, id, url));
        } else if (command == "echo" && connection) {
            std::size_t size = 0;
            words >> size;
            loop.block_on(echo_bytes(*connection, size));
        } else if (command == "wait-direct" && connection) {
            waits.push_back(runtime::TaskHandle::spawn(loop.executor(), wait_direct(*connection)));
        } else {
            say("unknown {}", line);
        }
    }
    loop.block_on(shut_down(waits, serving, connection, *endpoint));
    return 0;
}
