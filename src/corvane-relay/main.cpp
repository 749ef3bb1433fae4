// The relay server program: relays datagrams between endpoints over WebSocket, and answers
// address probes, until SIGINT or SIGTERM.

#include "corvane-relay/line_writer.hpp"
#include "corvane-relay/relay_options.hpp"
#include "platform/relay/relay_server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>
#include <unistd.h>

namespace {

/// Log lines that wait for a reader that is slow to take them; more are dropped and counted.
constexpr std::size_t log_buffer_size = 256 * 1024;

} // namespace

int main(int argc, char** argv) {
    auto options = corvane_relay::parse_options(argc, argv);
    if (!options) {
        fmt::print(stderr, "corvane-relay: {}\n{}", options.error(), corvane_relay::usage);
        return 2;
    }
    // A reader of the log that has gone fails a write instead of ending the server.
    std::signal(SIGPIPE, SIG_IGN);
    boost::asio::io_context context(1);
    // Each line goes out as it happens, so that whoever reads it sees it then.
    corvane_relay::LineWriter log(context.get_executor(), STDOUT_FILENO, log_buffer_size);
    platform::relay::RelayServerSettings settings;
    settings.listen_address = options->listen_address;
    settings.listen_port = options->listen_port;
    settings.tls = std::move(options->tls);
    settings.log = [&log](std::string_view line) { log.write(line); };
    auto server = platform::relay::RelayServer::start(context, std::move(settings));
    if (!server) {
        fmt::print(stderr, "corvane-relay: {}\n", server.error().message());
        return 1;
    }
    boost::asio::signal_set signals(context, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code& error, int) {
        if (error)
            return;
        (*server)->stop();
        // Lines that still wait must not keep the loop from running out of work.
        log.stop_waiting();
    });
    context.run();
    return 0;
}
