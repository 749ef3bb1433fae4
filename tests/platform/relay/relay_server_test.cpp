/*
 * Runs the server against real and raw clients on one context: relaying by key, refused proofs,
 * replaced connections, full queues, send rates, stopping and failed starts. A test typically
 * starts the server, connects its clients, steps the context until a state or log line appears,
 * and then checks the rest. That something was not relayed is shown by order: a later datagram
 * arrives, and whatever was wrongly passed on would have come before it.
 */
#include "platform/base/hex.hpp"
#include "platform/relay/relay_fixture.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace platform::relay::testing {
namespace {

using Key = crypto::Ed25519PublicKey;
using namespace std::chrono_literals;

// Counts by sender, since a receiver may also hold another client's closing datagram.
std::size_t count_from(const Peer& peer, const Key& source) {
    return std::count_if(peer.datagrams.begin(), peer.datagrams.end(),
                         [&](const auto& datagram) { return datagram.first == source; });
}

TEST_F(RelayTest, TwoClientsExchangeDatagramsByKey) {
    start_server();
    auto alice = connect_peer(1);
    auto bob = connect_peer(2);
    ASSERT_TRUE(run_until([&] { return alice->connected() && bob->connected(); }));

    const auto stranger = key_pair(3).public_key();
    // Sent ahead of the greeting on the same connection, so the server has dealt with it by the
    // time Bob hears "hello bob".
    alice->client->send(stranger, text_bytes("to no one"));
    alice->client->send(bob->key.public_key(), text_bytes("hello bob"));
    bob->client->send(alice->key.public_key(), text_bytes("hello alice"));
    ASSERT_TRUE(run_until([&] { return bob->heard("hello bob") && alice->heard("hello alice"); }));
    ASSERT_EQ(bob->datagrams.size(), 1u) << "the datagram to a key not connected is dropped";
    EXPECT_EQ(bob->datagrams[0].first, alice->key.public_key());
    EXPECT_EQ(alice->datagrams[0].first, bob->key.public_key());
    EXPECT_EQ(alice->connection_changes, std::vector<bool>{true});

    const auto alice_hex = to_hex(alice->key.public_key());
    EXPECT_TRUE(logged("connected " + alice_hex + " from 127.0.0.1:"));
    // Destroying the Peer destroys its client; the server notices only while the context is
    // stepped.
    alice.reset();
    ASSERT_TRUE(run_until([&] { return logged("disconnected " + alice_hex); }));
}

TEST_F(RelayTest, RefusesAClientThatFailsTheKeyProofAndRelaysNothingForIt) {
    start_server();
    auto bob = connect_peer(2);
    auto alice = connect_peer(1);
    ASSERT_TRUE(run_until([&] { return alice->connected() && bob->connected(); }));
    const auto mallory = key_pair(9);
    std::vector<Nonce> challenges;
    struct Case {
        std::string_view name;
        RawClient::Answer answer;
        std::string_view refusal;
    };
    // Each case gets one thing wrong and leaves the rest well formed, and the refusal text tells
    // the reasons apart.
    const Case cases[] = {
        {"a signature for another challenge",
         [&](const Nonce& nonce) {
             Nonce other = nonce;
             other[0] ^= 1;
             return encode_frame(make_proof(mallory, other));
         },
         "fails"},
        {"a signature by another key",
         [&](const Nonce& nonce) {
             auto proof = make_proof(mallory, nonce);
             // Claims Bob's key with another key's signature; were it accepted, the raw client
             // would take Bob's place.
             proof.key = bob->key.public_key();
             return encode_frame(proof);
         },
         "fails"},
        {"a key that is no curve point",
         [&](const Nonce&) {
             // One type byte, 32 for the key and 64 for the signature is the right length, so only
             // the key can be at fault.
             return concat({{0x02}, key_bytes(not_a_curve_point()), filled(64, 0)});
         },
         "no curve point"},
        {"a datagram in place of the proof",
         [&](const Nonce&) { return datagram_frame(bob->key.public_key(), "unproved"); },
         "no key proof"},
    };
    for (const auto& c : cases) {
        // Both are emptied for each case, so that neither an old refusal nor an old marker can
        // satisfy the checks below.
        log.clear();
        bob->datagrams.clear();
        auto raw = raw_client();
        // Wraps the case's answer to keep the nonce, which is searched for in the log afterwards.
        raw->start([&](const Nonce& nonce) {
            challenges.push_back(nonce);
            return c.answer(nonce);
        });
        // Written right behind the proof: a server that relayed before checking would pass it.
        raw->send(datagram_frame(bob->key.public_key(), "sneaked in"));
        ASSERT_TRUE(run_until([&] { return raw->ended; })) << c.name;
        EXPECT_FALSE(raw->accepted) << c.name;
        EXPECT_TRUE(logged("refused 127.0.0.1:")) << c.name;
        EXPECT_TRUE(logged(c.refusal)) << c.name;
        // Calling back() on an empty vector is undefined, so the test stops here if no challenge
        // came.
        ASSERT_FALSE(challenges.empty());
        EXPECT_FALSE(logged(to_hex(challenges.back()))) << "the log shows the nonce";

        // Bob's queue is in order: anything relayed for the refused client would come first.
        alice->client->send(bob->key.public_key(), text_bytes("marker"));
        ASSERT_TRUE(run_until([&] { return bob->heard("marker"); })) << c.name;
        EXPECT_EQ(bob->datagrams.size(), 1u) << c.name;
    }
}

TEST_F(RelayTest, ANewerClientWithTheSameKeyReplacesTheOlder) {
    start_server();
    const auto shared = key_pair(5);
    auto older = raw_client();
    older->start(honest_answer(shared));
    ASSERT_TRUE(run_until([&] { return older->accepted; }));
    auto newer = raw_client();
    newer->start(honest_answer(shared));
    // Waiting for both shows that the older connection is ended and not merely left without
    // traffic.
    ASSERT_TRUE(run_until([&] { return newer->accepted && older->ended; }));

    auto alice = connect_peer(1);
    ASSERT_TRUE(run_until([&] { return alice->connected(); }));
    alice->client->send(shared.public_key(), text_bytes("to the newer"));
    // The first frame is the server's acceptance, so the datagram is the second.
    ASSERT_TRUE(run_until([&] { return newer->frames.size() == 2; }));
    EXPECT_EQ(newer->frames[1],
              RelayFrame(ReceivedDatagram{alice->key.public_key(), text_bytes("to the newer")}));
    // Only its own acceptance: the datagram did not go to the older client as well.
    EXPECT_EQ(older->frames.size(), 1u);
}

TEST_F(RelayTest, AClientThatLostItsConnectionReconnects) {
    start_server();
    auto alice = connect_peer(1);
    ASSERT_TRUE(run_until([&] { return alice->connected(); }));
    // A second connection under Alice's key takes her place, and she takes it back.
    auto usurper = raw_client();
    usurper->start(honest_answer(alice->key));
    // Alice still counts as connected just after the usurper starts, so its end is awaited too;
    // together they mean that she lost her place and regained it.
    ASSERT_TRUE(run_until([&] { return usurper->ended && alice->connected(); }));
    // Also needed because ended is set after a failed handshake as well.
    EXPECT_TRUE(usurper->accepted);
    EXPECT_EQ(alice->connection_changes, (std::vector<bool>{true, false, true}));
}

TEST_F(RelayTest, AFullQueueDropsDatagramsToItsClientWithoutHoldingTheSenderBack) {
    RelayLimits limits;
    limits.client_queue = 4;
    // So high that the rate limit cannot be what drops the flood, leaving the queue's bound as the
    // only cause.
    limits.send_rate = limits.send_burst = std::uint64_t{1} << 40;
    limits.handshake_time = 500ms; // also how long a close may wait for a client to read
    limits.keep_alive = 1h;        // so that only that wait can end the stuck client
    start_server(limits);
    const auto stuck_key = key_pair(7);
    auto stuck = raw_client();
    // The acceptance is still read, so accepted becomes true before the reading stops.
    stuck->start(honest_answer(stuck_key), /*pause_after_accept=*/true);
    auto carol = connect_peer(3);
    const auto flooder_key = key_pair(8);
    auto flooder = raw_client();
    flooder->start(honest_answer(flooder_key));
    ASSERT_TRUE(
        run_until([&] { return stuck->accepted && flooder->accepted && carol->connected(); }));

    // The stuck client reads nothing: once the sockets' buffers are full, its queue fills.
    const auto flood = encode_frame(SendDatagram{stuck_key.public_key(), filled(1400, 0xee)});
    // The condition feeds the flood itself: every check tops the flooder up to 16 waiting frames.
    // How much the sockets' buffers take is not known beforehand, so a fixed number of frames
    // might not fill the queue.
    ASSERT_TRUE(run_until([&] {
        while (flooder->waiting() < 16)
            flooder->send(flood);
        return logged("dropping datagrams to " + to_hex(stuck_key.public_key()) +
                      ": its queue is full");
    }));
    // Queued behind the flood on the same connection, so it reaches Carol only if the server goes
    // on reading from the flooder.
    flooder->send(datagram_frame(carol->key.public_key(), "still flowing"));
    ASSERT_TRUE(run_until([&] { return carol->heard("still flowing"); }));
    EXPECT_FALSE(stuck->ended);

    // Replaced, the stuck connection cannot even take its close frame: it is ended once a
    // handshake's time has passed instead of being kept, uncounted, for ever.
    auto newer = raw_client();
    newer->start(honest_answer(stuck_key));
    ASSERT_TRUE(run_until([&] { return newer->accepted; }));
    // The log is asked because the stuck client's ended flag is set by its read loop, which is
    // paused.
    EXPECT_TRUE(
        run_until([&] { return logged("disconnected " + to_hex(stuck_key.public_key())); }));
}

TEST_F(RelayTest, DatagramsOverTheSendRateAreDropped) {
    RelayLimits limits;
    // Enough for ten datagrams of 1000 bytes; the 20 sent below come to 20,000, twice the burst.
    limits.send_burst = 10'000;
    limits.send_rate = 1; // so little that the burst is all a test run gets
    start_server(limits);
    auto alice = connect_peer(1);
    auto bob = connect_peer(2);
    auto carol = connect_peer(3);
    ASSERT_TRUE(
        run_until([&] { return alice->connected() && bob->connected() && carol->connected(); }));

    for (int i = 0; i < 20; ++i)
        alice->client->send(bob->key.public_key(), filled(1000, static_cast<Byte>(i)));
    ASSERT_TRUE(run_until([&] {
        return logged("dropping datagrams from " + to_hex(alice->key.public_key()) +
                      ": over its send rate");
    }));
    // Carol's datagram comes after all that Alice's burst let through.
    carol->client->send(bob->key.public_key(), text_bytes("end"));
    ASSERT_TRUE(run_until([&] { return bob->heard("end"); }));
    ASSERT_EQ(count_from(*bob, alice->key.public_key()), 10u);
    // The first ten pass in order and the later ones are dropped. Carol's arrived last, so these
    // indexes are all Alice's.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(bob->datagrams[i].second, filled(1000, static_cast<Byte>(i)));
}

TEST_F(RelayTest, AnHttpRequestThatIsNoUpgradeGetsAnErrorAnswer) {
    start_server();
    boost::asio::ip::tcp::socket socket(context);
    // Blocking calls work although the server shares this thread: the system completes the
    // connection for a listening socket, and the short request fits in the socket's buffer before
    // the server reads it.
    socket.connect({boost::asio::ip::address_v4::loopback(), server->port()});
    const std::string request = "GET / HTTP/1.1\r\nHost: relay\r\n\r\n";
    boost::asio::write(socket, boost::asio::buffer(request));
    std::string answer;
    bool closed = false;
    // Without a completion condition the read goes on until an error, here the end of the stream,
    // so the handler runs when the server has closed.
    boost::asio::async_read(socket, boost::asio::dynamic_buffer(answer),
                            [&](boost::system::error_code, std::size_t) { closed = true; });
    ASSERT_TRUE(run_until([&] { return closed; })) << "the server closes after its answer";
    // Searching backwards from position 0 can match only at the start, so this tests the status
    // line's prefix.
    EXPECT_EQ(answer.rfind("HTTP/1.1 426", 0), 0u) << answer;
}

TEST_F(RelayTest, StoppingClosesEveryConnectionAndLetsTheContextRunDry) {
    start_server();
    {
        // The clients live in an inner scope because a client that lost its connection tries
        // again, and that work would keep the context from running dry.
        auto alice = connect_peer(1);
        auto raw = raw_client();
        raw->start(honest_answer(key_pair(2)));
        ASSERT_TRUE(run_until([&] { return alice->connected() && raw->accepted; }));
        server->stop();
        ASSERT_TRUE(run_until([&] { return raw->ended && !alice->connected(); }));
        EXPECT_EQ(alice->connection_changes, (std::vector<bool>{true, false}));
    }
    // An io_context stops by itself once no work is left, so an operation the stopped server left
    // pending would make this fail.
    EXPECT_TRUE(run_until([&] { return context.stopped(); }));
}

TEST_F(RelayTest, SaysWhyItCannotStart) {
    start_server();
    RelayServerSettings taken;
    taken.listen_address = boost::asio::ip::address_v4::loopback();
    // The first server still listens on this port, so the second cannot bind it.
    taken.listen_port = server->port();
    const auto second = RelayServer::start(context, taken);
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(second.error().is<relay_server_error::Listen>()) << second.error().message();

    RelayServerSettings unreadable;
    unreadable.listen_address = boost::asio::ip::address_v4::loopback();
    // Neither file exists, so the start fails over its TLS files, with a different error type from
    // the taken port's.
    unreadable.tls = RelayTlsFiles{"/nonexistent/chain.pem", "/nonexistent/key.pem"};
    const auto without_files = RelayServer::start(context, unreadable);
    ASSERT_FALSE(without_files.has_value());
    EXPECT_TRUE(without_files.error().is<relay_error::Tls>()) << without_files.error().message();
}

} // namespace
} // namespace platform::relay::testing
