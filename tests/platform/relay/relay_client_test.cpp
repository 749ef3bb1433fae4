/*
 * Exercises the relay client: what makes it refuse to start, how many datagrams it holds while it
 * connects, and which certificates it accepts. The first two tests need no server, because the
 * error comes back from start itself. The others start a server through the fixture and then step
 * the shared io_context with run_until, so handlers run only inside those calls.
 */
#include "platform/relay/relay_fixture.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>

namespace platform::relay::testing {
namespace {

TEST(RelayClient, RefusesUrlsOfOtherSchemes) {
    boost::asio::io_context context;
    for (const std::string_view text :
         {"ws://127.0.0.1:1/", "wss://127.0.0.1:1/", "ftp://127.0.0.1/", "file:///tmp/relay",
          "mailto:relay@example.com", "data:,relay"}) {
        const auto relay_url = url::Url::parse(text);
        // Each text must parse, so that the refusal below is the client's and not the URL
        // parser's.
        ASSERT_TRUE(relay_url.has_value()) << text;
        // The context is never run here, so the refusal has to come from start's return value and
        // not from a failed dial.
        const auto client = RelayClient::start(context, *relay_url, key_pair(1), {}, {});
        ASSERT_FALSE(client.has_value()) << text;
        EXPECT_TRUE(client.error().is<relay_client_error::UnsupportedScheme>()) << text;
    }
}

TEST(RelayClient, RefusesTrustAnchorsItCannotRead) {
    boost::asio::io_context context;
    const auto relay_url = url::Url::parse("https://127.0.0.1:1/");
    // Nothing is dialled: the anchors are read during start, so a path that does not exist fails
    // before any handshake.
    const auto client =
        RelayClient::start(context, *relay_url, key_pair(1), {"/nonexistent/anchors.pem"}, {});
    ASSERT_FALSE(client.has_value());
    EXPECT_TRUE(client.error().is<relay_error::Tls>()) << client.error().message();
}

TEST_F(RelayTest, DatagramsSentBeforeTheServerAcceptsWaitUpToTheBound) {
    RelayLimits limits;
    limits.client_queue = 4 * relay_client_queue_limit; // the server's bound is not the one tested
    start_server(limits);
    auto bob = connect_peer(2);
    ASSERT_TRUE(run_until([&] { return bob->connected(); }));

    auto alice = connect_peer(1);
    // Spreads the index over two bytes, high byte first, since a single byte would repeat from 256
    // on: 258 becomes {1, 2}.
    const auto numbered = [](std::size_t i) {
        return Bytes{static_cast<Byte>(i >> 8), static_cast<Byte>(i)};
    };
    // The context does not run during this loop, so nothing can leave the queue and the last ten
    // sends go over the bound.
    for (std::size_t i = 0; i < relay_client_queue_limit + 10; ++i)
        alice->client->send(bob->key.public_key(), numbered(i));
    ASSERT_FALSE(alice->connected());
    ASSERT_TRUE(run_until([&] { return alice->connected(); }));
    // Travels behind the waiting datagrams on the same connection, so once it arrives, those that
    // were kept have arrived too.
    alice->client->send(bob->key.public_key(), text_bytes("end"));
    ASSERT_TRUE(run_until([&] { return bob->heard("end"); }));

    // The oldest datagrams survive in order and the ten newest are lost; the one extra is "end".
    ASSERT_EQ(bob->datagrams.size(), relay_client_queue_limit + 1);
    for (std::size_t i = 0; i < relay_client_queue_limit; ++i)
        EXPECT_EQ(bob->datagrams[i].second, numbered(i));
}

TEST_F(RelayTest, ClientsMeetOverHttpsWhenTheyTrustTheServersCertificate) {
    test_support::TempDir directory;
    const auto certificate = directory.file("relay.pem");
    const auto private_key = directory.file("relay.key");
    // A certificate for 127.0.0.1 only, as the address the clients dial.
    const std::string make_certificate =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=relay.test -addext subjectAltName=IP:127.0.0.1 -keyout " +
        private_key + " -out " + certificate + " 2>/dev/null";
    ASSERT_EQ(std::system(make_certificate.c_str()), 0) << "the openssl command failed";
    start_server({}, RelayTlsFiles{certificate, private_key});

    auto alice = connect_peer(1, {certificate}, relay_url("https"));
    auto bob = connect_peer(2, {certificate}, relay_url("https"));
    ASSERT_TRUE(run_until([&] { return alice->connected() && bob->connected(); }));
    alice->client->send(bob->key.public_key(), text_bytes("over TLS"));
    ASSERT_TRUE(run_until([&] { return bob->heard("over TLS"); }));

    // Refused: a client that trusts only the system's anchors, and one that reaches the server
    // by a name the certificate does not carry. Each failed attempt leaves a line in the log.
    const auto by_name = url::Url::parse("https://localhost:" + std::to_string(server->port()));
    // Each client is made by a function, so that it starts only after the log has been cleared for
    // its case.
    const std::pair<std::string_view, std::function<std::unique_ptr<Peer>()>> refused[] = {
        {"trusting the system only", [&] { return connect_peer(3, {}, relay_url("https")); }},
        {"by another name", [&] { return connect_peer(4, {certificate}, *by_name); }},
    };
    for (const auto& [name, connect] : refused) {
        log.clear();
        const auto peer = connect();
        ASSERT_TRUE(run_until([&] { return logged("no relay connection from 127.0.0.1:"); }))
            << name;
        EXPECT_FALSE(peer->connected()) << name;
        // An attempt that never connected reports no change at all, not even a false.
        EXPECT_TRUE(peer->connection_changes.empty()) << name;
    }
}

} // namespace
} // namespace platform::relay::testing
