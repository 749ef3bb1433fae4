// What one address can make the server hold, and what the server shows of itself.

#include "platform/base/hex.hpp"
#include "platform/relay/relay_fixture.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <regex>

namespace platform::relay::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

/// A TCP connection from `source`, a loopback address, that says nothing until the test
/// writes; `closed` once the server has ended it.
class Connection {
public:
    Connection(asio::io_context& context, std::string_view source, std::uint16_t port)
        : socket_(context) {
        socket_.open(tcp::v4());
        socket_.bind({asio::ip::make_address(source), 0});
        socket_.connect({asio::ip::address_v4::loopback(), port});
    }

    /// Reads what comes until the server closes; whether it has, and what came.
    void watch() {
        socket_.async_read_some(asio::buffer(byte_),
                                [closed = closed_](error_code error, std::size_t) {
                                    // Destroying the object cancels its pending read with
                                    // operation_aborted. That is the test's own doing and must not
                                    // count as the server closing.
                                    if (error != asio::error::operation_aborted)
                                        *closed = true;
                                });
    }
    bool closed() const { return *closed_; }
    tcp::socket& socket() { return socket_; }

private:
    tcp::socket socket_;
    std::array<char, 1> byte_{};
    // Shared with the read's handler, which may run after this object is gone and so must not
    // reach the flag through it.
    std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
};

/// Limits whose time for the first byte never passes in a test.
RelayLimits patient_limits() {
    RelayLimits limits;
    limits.first_byte_time = 1h;
    return limits;
}

TEST_F(RelayTest, SilentConnectionsHoldOnlyTheirAddressesShareOfTheHandshakePlaces) {
    struct Case {
        std::string_view name;
        std::size_t handshakes;
        std::size_t per_address;
        std::string_view third_from; // the connection turned away
        std::string refusal;
    };
    // In each row one bound is 2 and the other 8, so the third connection can meet only the bound
    // of 2. It comes from the same address in the first row and from a new one in the second.
    const Case cases[] = {
        {"from one address", 8, 2, "127.0.0.2",
         "2 connections from its address are in their handshake"},
        {"overall", 2, 8, "127.0.0.3", "2 connections are in their handshake"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log carries over from row to row, and a line left by the first could satisfy the
        // second's checks.
        log.clear();
        auto limits = patient_limits();
        limits.handshakes = c.handshakes;
        limits.handshakes_per_address = c.per_address;
        start_server(limits);
        // Held by pointer so that the test can close this one connection midway while the second
        // stays open.
        auto first = std::make_unique<Connection>(context, "127.0.0.2", server->port());
        Connection second(context, "127.0.0.2", server->port());
        Connection third(context, c.third_from, server->port());
        first->watch();
        second.watch();
        third.watch();
        ASSERT_TRUE(run_until([&] { return third.closed(); }));
        EXPECT_TRUE(logged(fmt::format("refused {}:", c.third_from)));
        EXPECT_TRUE(logged(c.refusal));
        EXPECT_FALSE(first->closed() || second.closed());

        // Another address's client gets in, at once or as soon as a silent one has gone.
        if (c.handshakes == 2)
            first.reset();
        // In the first row 6 of the 8 places are still free. In the second the silent pair held
        // both, so without the reset above this client would be one too many.
        auto alice = connect_peer(1);
        ASSERT_TRUE(run_until([&] { return alice->connected(); }));
    }
}

TEST_F(RelayTest, AConnectionThatSendsNothingIsClosedOnceItsTimeForTheFirstBytePasses) {
    RelayLimits limits;
    limits.first_byte_time = 100ms;
    limits.handshake_time = 1h; // so that only the time for the first byte can end it
    start_server(limits);
    Connection silent(context, "127.0.0.2", server->port());
    silent.watch();
    auto alice = connect_peer(1);
    // Both are awaited together because either may come first. The client that does send has to
    // connect under the same 100 ms limit that ends the silent one.
    ASSERT_TRUE(run_until([&] { return silent.closed() && alice->connected(); }));
    EXPECT_TRUE(logged("no relay connection from 127.0.0.2:"));
    EXPECT_TRUE(logged("it sent nothing for 100 ms"));
}

TEST_F(RelayTest, ClientPlacesAreBoundedOverallAndPerAddressAndAReplacementStillFits) {
    struct Case {
        std::string_view name;
        std::size_t clients;
        std::size_t per_address;
        std::string refusal;
    };
    // The bound not under test is 64, out of reach of these few clients, so the logged reason
    // shows which bound was met.
    const Case cases[] = {
        {"overall", 2, 64, "2 clients are connected"},
        {"from one address", 64, 2, "2 clients from its address are connected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        RelayLimits limits;
        limits.clients = c.clients;
        limits.clients_per_address = c.per_address;
        start_server(limits);
        auto first = raw_client();
        auto second = raw_client();
        first->start(honest_answer(key_pair(1)));
        second->start(honest_answer(key_pair(2)));
        // Both must be admitted before the third starts; otherwise the third could take one of the
        // two places and another client be refused.
        ASSERT_TRUE(run_until([&] { return first->accepted && second->accepted; }));
        auto third = raw_client();
        third->start(honest_answer(key_pair(3)));
        ASSERT_TRUE(run_until([&] { return third->ended; }));
        EXPECT_FALSE(third->accepted);
        EXPECT_TRUE(logged("refused 127.0.0.1:"));
        EXPECT_TRUE(logged(c.refusal));

        // The same key as the first client while both places are still taken: it gets in by taking
        // over that client's place, and the server ends the older connection.
        auto newer = raw_client();
        newer->start(honest_answer(key_pair(1)));
        EXPECT_TRUE(run_until([&] { return newer->accepted && first->ended; }));
    }
}

TEST_F(RelayTest, RefusalsFromOneAddressAreSummedIntoOneLineAnInterval) {
    auto limits = patient_limits();
    limits.handshakes_per_address = 1;
    // One refusal is told in full and the rest only counted, so ten refused connections make one
    // full line and sums that add up to 9.
    limits.refusal_log_burst = 1;
    limits.refusal_log_interval = 200ms;
    start_server(limits);
    // Takes the only handshake place of its address and stays silent. The time for its first byte
    // is an hour, so the place stays taken for the whole test.
    Connection holder(context, "127.0.0.2", server->port());
    std::vector<std::unique_ptr<Connection>> refused;
    for (int i = 0; i < 10; ++i) {
        refused.push_back(std::make_unique<Connection>(context, "127.0.0.2", server->port()));
        refused.back()->watch();
    }
    // The refusals may fall into two intervals; together the lines tell every one of them.
    const std::regex summed(
        "refused (\\d+) more connections from 127\\.0\\.0\\.2 in the last 0\\.2 s");
    // Counts the whole log afresh at each call. Sums are added up, so one line of 9 and two lines
    // of 4 and 5 give the same result.
    const auto counts = [&] {
        std::pair<int, int> told_and_summed;
        for (const auto& line : log) {
            std::smatch match;
            // The colon after the address marks a refusal told in full; a summed line has its
            // count right after "refused" and so does not match.
            if (line.starts_with("refused 127.0.0.2:"))
                ++told_and_summed.first;
            else if (std::regex_match(line, match, summed))
                told_and_summed.second += std::stoi(match[1]);
        }
        return told_and_summed;
    };
    ASSERT_TRUE(run_until([&] { return counts().second == 9; }));
    EXPECT_EQ(counts().first, 1);
    for (const auto& connection : refused)
        EXPECT_TRUE(connection->closed());
}

TEST_F(RelayTest, TheUpgradeAnswerNamesNoLibraryAndAKeyThatIsNotSixteenBytesIsRefused) {
    start_server();
    // The valid key has Q before the padding and one refused key has R. In base64 Q is 010000 and
    // R is 010001, and only the top two bits of that letter belong to the sixteenth byte. R
    // therefore sets a bit that belongs to no byte, and a lenient decoder would let it pass.
    const struct {
        std::string_view key;
        std::string_view status;
    } cases[] = {
        {"dGhlIHNhbXBsZSBub25jZQ==", "HTTP/1.1 101"},
        {"dGhlIHNhbXBsZSBub25jZQ", "HTTP/1.1 400"},   // without its padding
        {"dGhlIHNhbXBsZSBub25jZR==", "HTTP/1.1 400"}, // bits past the sixteenth byte
        {"dGhlIHNhbXBsZSBub25j", "HTTP/1.1 400"},     // fifteen bytes
        {"dGhlIHNhbXBsZSBub25jZQ=*", "HTTP/1.1 400"}, // no base64 at the end
        {"dGhlIHNhbXBs!SBub25jZQ==", "HTTP/1.1 400"}, // no base64 inside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Connection connection(context, "127.0.0.1", server->port());
        const std::string request = fmt::format(
            "GET /relay HTTP/1.1\r\nHost: relay\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: {}\r\n\r\n",
            c.key);
        asio::write(connection.socket(), asio::buffer(request));
        std::string answer;
        bool read = false;
        // Asynchronous, unlike the write, so that the test can go on to run_until instead of
        // blocking here. The flag is set on an error too; the status check then judges whatever
        // text arrived.
        asio::async_read_until(connection.socket(), asio::dynamic_buffer(answer), "\r\n\r\n",
                               [&](error_code, std::size_t) { read = true; });
        ASSERT_TRUE(run_until([&] { return read; }));
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer;
        std::string lower = answer;
        // Lower case lets one search find any spelling. The letters pass as unsigned char because
        // tolower is undefined for negative values.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char letter) { return std::tolower(letter); });
        EXPECT_EQ(lower.find("beast"), std::string::npos) << answer;
        EXPECT_EQ(lower.find("boost"), std::string::npos) << answer;
    }
}

} // namespace
} // namespace platform::relay::testing
