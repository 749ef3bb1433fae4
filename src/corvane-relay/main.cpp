// The relay server program: relays datagrams between endpoints over WebSocket, and answers
// address probes, until SIGINT or SIGTERM.

#include "corvane-relay/relay_options.hpp"
#include "platform/relay/relay_server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>

namespace {

/// One line to standard output at once, so that whoever reads it sees it as it happens.
void print_line(std::string_view line) {
    fmt::print("{}\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    auto options = corvane_relay::parse_options(argc, argv);
    if (!options) {
        fmt::print(stderr, "corvane-relay: {}\n{}", options.error(), corvane_relay::usage);
        return 2;
    }
    boost::asio::io_context context(1);
    platform::relay::RelayServerSettings settings;
    settings.listen_address = options->listen_address;
    settings.listen_port = options->listen_port;
    settings.tls = std::move(options->tls);
    settings.log = print_line;
    auto server = platform::relay::RelayServer::start(context, std::move(settings));
    if (!server) {
        fmt::print(stderr, "corvane-relay: {}\n", server.error().message());
        return 1;
    }
    boost::asio::signal_set signals(context, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& error, int) {
        if (!error)
            (*server)->stop();
    });
    context.run();
    return 0;
}
