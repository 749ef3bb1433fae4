// The relay server program as its users run it: started, met through, and stopped by a signal.

#include "platform/base/hex.hpp"
#include "platform/relay/relay_client.hpp"
#include "platform/relay/test_values.hpp"
#include "support/io_context_steps.hpp"
#include "support/program.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace platform;
using relay::testing::key_pair;
using relay::testing::text_bytes;
using test_support::ExitStatus;
using test_support::Launch;
using test_support::Program;

constexpr std::chrono::seconds exit_limit{10};

/// A client of the program and the datagrams it received.
struct Client {
    // The datagram callback captures this, so a Client has to stay at the address where it was
    // built. When the start fails, client stays null.
    Client(boost::asio::io_context& context, const url::Url& relay_url, Byte seed)
        : key(key_pair(seed)) {
        auto started =
            relay::RelayClient::start(context, relay_url, key, {},
                                      {[this](const crypto::Ed25519PublicKey&, ByteView datagram) {
                                           received.emplace_back(datagram.begin(), datagram.end());
                                       },
                                       nullptr});
        if (started)
            client = std::move(*started);
    }

    // Members are destroyed from last to first, so client goes before the received vector that its
    // callback fills.
    crypto::Ed25519KeyPair key;
    std::vector<Bytes> received;
    std::unique_ptr<relay::RelayClient> client;
};

// Searches the lines gathered so far and reads nothing itself; a caller that waits for a line has
// to call read_ready between attempts, as step does below.
bool printed(const Program& program, std::string_view fragment) {
    for (const auto& line : program.lines())
        if (line.find(fragment) != std::string::npos)
            return true;
    return false;
}

TEST(RelayProgram, ListensOnThePortItPicksRelaysAndEndsCleanlyOnASignal) {
    struct Case {
        std::string listen;
        std::string host; // as the URL writes it
        int signal;
    };
    // Port 0 lets the system pick a free port, so runs side by side do not collide. The two cases
    // also split the address families and the two stop signals between them.
    const Case cases[] = {
        {"127.0.0.1:0", "127.0.0.1", SIGTERM},
        {"[::1]:0", "[::1]", SIGINT},
    };
    for (const auto& c : cases) {
        boost::asio::io_context context;
        // Kept busy, so that stepping it also waits for what the program prints.
        const auto busy = boost::asio::make_work_guard(context);
        Program program("corvane-relay", {RELAY_PROGRAM, "-listen", c.listen});
        // Takes in the program's output before each look at the condition, so conditions on its
        // lines and conditions on the clients can share one wait.
        const auto step = [&](const std::function<bool()>& condition) {
            return test_support::run_until(context, [&] {
                program.read_ready();
                return condition();
            });
        };
        const std::string listening = "listening on " + c.host + ":";
        ASSERT_TRUE(step([&] { return !program.lines().empty(); })) << c.listen;
        const auto& first = program.lines().front();
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test.
        ASSERT_EQ(first.rfind(listening, 0), 0u) << first;
        // The port is what follows the whole prefix; searching for the first colon instead would
        // stop inside "[::1]".
        const int port = std::stoi(first.substr(listening.size()));
        EXPECT_NE(port, 0);

        const auto relay_url = url::Url::parse("http://" + c.host + ":" + std::to_string(port));
        ASSERT_TRUE(relay_url.has_value());
        // Held by pointer so that alice can be disconnected halfway through the test while bob
        // stays.
        auto alice = std::make_unique<Client>(context, *relay_url, 1);
        Client bob(context, *relay_url, 2);
        ASSERT_TRUE(alice->client && bob.client);
        ASSERT_TRUE(step([&] { return alice->client->connected() && bob.client->connected(); }));
        alice->client->send(bob.key.public_key(), text_bytes("through the program"));
        ASSERT_TRUE(step([&] { return !bob.received.empty(); }));
        EXPECT_EQ(bob.received.front(), text_bytes("through the program"));

        const auto alice_hex = to_hex(alice->key.public_key());
        // This has to be seen before alice goes: "disconnected" contains "connected", so
        // afterwards the other line would satisfy the search as well.
        EXPECT_TRUE(step([&] { return printed(program, "connected " + alice_hex); }));
        alice.reset();
        EXPECT_TRUE(step([&] { return printed(program, "disconnected " + alice_hex); }));

        // Bob stays connected: the program closes his connection on its way out.
        program.send_signal(c.signal);
        EXPECT_TRUE(step([&] { return !program.output_open() && !bob.client->connected(); }));
        EXPECT_EQ(program.finish(exit_limit), ExitStatus::exited(0)) << "after signal " << c.signal;
    }
}

TEST(RelayProgram, AReaderOfItsOutputThatStopsOrGoesNeitherHoldsItUpNorEndsIt) {
    boost::asio::io_context context;
    const auto busy = boost::asio::make_work_guard(context);
    Program program("corvane-relay", {RELAY_PROGRAM, "-listen", "127.0.0.1:0"});
    const auto listening = program.wait_for_line("listening on 127.0.0.1:", exit_limit);
    ASSERT_TRUE(listening);
    const auto relay_url =
        url::Url::parse("http://127.0.0.1:" + listening->substr(listening->rfind(':') + 1));
    ASSERT_TRUE(relay_url.has_value());
    // Unlike the step of the test above, this one does not call read_ready, which leaves the
    // program's output waiting in the pipe.
    const auto step = [&](const std::function<bool()>& condition) {
        return test_support::run_until(context, condition);
    };
    // Each client that comes and goes is two lines: enough of them fill the pipe that nobody
    // reads, and a server that waited for its reader would stop relaying.
    const auto come_and_go = [&](int clients) {
        for (int i = 0; i < clients; ++i) {
            // Seeds run from 10 to 209 and then repeat (client 200 uses 10 again), so they fit a
            // Byte and never meet the seeds 1 and 2 of still_relays. The client is destroyed at
            // the end of each round, which is its going.
            Client passing(context, *relay_url, static_cast<Byte>(10 + i % 200));
            ASSERT_TRUE(step([&] { return passing.client->connected(); })) << i;
        }
    };
    // A failed ASSERT inside a lambda leaves only the lambda; the test goes on with the steps
    // after the call.
    const auto still_relays = [&] {
        Client alice(context, *relay_url, 1), bob(context, *relay_url, 2);
        ASSERT_TRUE(step([&] { return alice.client->connected() && bob.client->connected(); }));
        alice.client->send(bob.key.public_key(), text_bytes("still here"));
        EXPECT_TRUE(step([&] { return !bob.received.empty(); }));
    };
    // A key is 64 hex digits, so the two lines of one client take at least 75 + 78 = 153 bytes
    // with their newlines. 500 clients make 76,500 bytes, more than the 65,536 that a Linux pipe
    // holds by default.
    come_and_go(500);
    still_relays();
    // A reader that has gone would end it with SIGPIPE at the next line.
    program.close_output();
    // These clients cause lines to be written after the reader has gone; without them the close
    // would not be put to the test.
    come_and_go(10);
    still_relays();
    program.send_signal(SIGTERM);
    EXPECT_EQ(program.wait_for_exit(exit_limit), ExitStatus::exited(0));
}

TEST(RelayProgram, RefusesBadArgumentsWithAMessageAndStatusTwo) {
    // Each list is what follows the program's name. Among them are an IPv6 address without
    // brackets, an IPv4 address with them, a port one past 65535, a certificate or a key without
    // its partner, and options given twice.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-listen"},
        {"-listen", "127.0.0.1"},
        {"-listen", "::1:80"},
        {"-listen", "localhost:80"},
        {"-listen", "127.0.0.1:65536"},
        {"-listen", "127.0.0.1:http"},
        {"-listen", "127.0.0.1:0", "-cert-file", "relay.pem"},
        {"-listen", "127.0.0.1:0", "-key-file", "relay.key"},
        {"-listen", "127.0.0.1:0", "-bogus"},
        {"-listen", "127.0.0.1:0", "extra"},
        {"-listen", "[127.0.0.1]:0"},
        {"-listen", "127.0.0.1:0", "-listen", "127.0.0.1:1"},
        {"-listen", "127.0.0.1:0", "-cert-file", "a.pem", "-key-file", "a.key", "-key-file", "b"},
    };
    for (const auto& arguments : cases) {
        std::vector<std::string> argv{RELAY_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Program program("corvane-relay", argv, Launch{.errors_too = true});
        const std::string shown = argv.size() > 1 ? argv[1] + " ..." : "no arguments";
        EXPECT_EQ(program.finish(exit_limit), ExitStatus::exited(2)) << shown;
        // Stops here when nothing was printed, since front() on an empty list is undefined.
        ASSERT_FALSE(program.lines().empty()) << shown;
        EXPECT_EQ(program.lines().front().rfind("corvane-relay: ", 0), 0u)
            << program.lines().front();
    }
}

} // namespace
