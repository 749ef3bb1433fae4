// The WebSocket as it goes over the wire, both sides seen from a raw socket.

#include "platform/relay/relay_fixture.hpp"
#include "platform/relay/websocket_decoder.hpp"
#include "platform/relay/websocket_handshake.hpp"

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <set>

namespace platform::relay::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;
using websocket::Role;
using websocket::WebSocketDecoder;
namespace event = websocket::event;

// The upgrade test expects the accept value of this key as a literal; the dialled channel's test
// uses it as the wrong key.
constexpr std::string_view example_key = "dGhlIHNhbXBsZSBub25jZQ==";
constexpr websocket::MaskKey wire_mask{0x37, 0xfa, 0x21, 0x3d};

/// A frame with `first` as its first byte (FIN, opcode) and a payload of at most 125 bytes,
/// masked as a client masks.
Bytes client_frame(Byte first, ByteView payload) {
    // Holds up to 125 bytes, as 126 and 127 in the low seven bits announce a longer length field.
    // The proof's first two fragments below have 40 bytes.
    Bytes out{first, static_cast<Byte>(0x80 | payload.size())};
    out.insert(out.end(), wire_mask.begin(), wire_mask.end());
    for (std::size_t i = 0; i < payload.size(); ++i)
        out.push_back(payload[i] ^ wire_mask[i % 4]);
    return out;
}

std::string text_of(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// The lines of an HTTP head: its first line, then each field's name in small letters with its
/// value.
struct HttpHead {
    // The text needs at least one line break: without one, the cut behind the first line would go
    // past the end.
    explicit HttpHead(std::string_view text) {
        first_line = text.substr(0, text.find("\r\n"));
        text.remove_prefix(first_line.size() + 2);
        // A line break at position 0 is the empty line that ends the head. Running out of line
        // breaks ends the loop too, so a last line that is cut off is left out.
        for (auto end = text.find("\r\n"); end != 0 && end != std::string_view::npos;
             end = text.find("\r\n")) {
            const auto line = text.substr(0, end);
            const auto colon = line.find(':');
            std::string name(line.substr(0, colon));
            // HTTP field names are the same in any case, so tests look them up in small letters.
            // The parameter is unsigned because tolower is undefined for most negative values.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char letter) { return std::tolower(letter); });
            // Blanks after the colon are skipped. The value needs at least one other character,
            // since substr throws when none is found.
            fields.emplace(name, std::string(line.substr(line.find_first_not_of(' ', colon + 1))));
            text.remove_prefix(end + 2);
        }
    }
    // A field sent twice counts once here, while the multimap keeps both.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& [name, value] : fields)
            out.insert(name);
        return out;
    }

    std::string first_line;
    std::multimap<std::string, std::string> fields;
};

/// A client written out byte by byte on a TCP connection: the test sends the request and the
/// frames, and what the server sends back is read as it comes, its frames through a client's
/// decoder.
class WireClient {
public:
    // The first read is started before any request goes out; its handler runs once the test drives
    // the context.
    WireClient(asio::io_context& context, std::uint16_t port) : socket_(context) {
        socket_.connect({asio::ip::address_v4::loopback(), port});
        read_more();
    }
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;
    // Destroying the socket cancels the pending read, but its handler runs later, when the object
    // is gone. The shared flag tells it to touch nothing.
    ~WireClient() { *alive_ = false; }

    // Blocks until the bytes are handed to the socket, so frames leave in the order of the calls.
    void send(ByteView bytes) { asio::write(socket_, asio::buffer(bytes)); }
    void request_upgrade(std::string_view key = example_key) {
        send(as_bytes(websocket::upgrade_request("relay", "/relay", key)));
    }

    // Filled by the read handler and public, so that tests can wait on it with run_until. It stays
    // empty until the head's closing blank line has come.
    std::optional<std::string> head;
    std::vector<Bytes> messages;
    std::vector<std::string> pings;
    std::vector<std::string> pongs;
    // 0 stands for a close frame without a code; no value means that no close frame came.
    std::optional<std::uint16_t> close_code;
    // Set by any read error, the end of the stream included, so it does not say whether a close
    // frame came.
    bool closed = false;
    /// Whether it answers each ping with a pong, as a client should.
    bool answers_pings = false;

private:
    void read_more() {
        socket_.async_read_some(asio::buffer(chunk_),
                                [this, alive = alive_](error_code error, std::size_t size) {
                                    // Comes first, since even setting closed would write to a
                                    // destroyed object. The handler holds its own share of the
                                    // flag, which therefore outlives the client.
                                    if (!*alive)
                                        return;
                                    if (error) {
                                        closed = true;
                                        return;
                                    }
                                    // The bytes have to be used up before the next read, which
                                    // writes into the same chunk_.
                                    take(ByteView(chunk_).first(size));
                                    read_more();
                                });
    }

    // Bytes belong to the HTTP head until its blank line, then to the frames. After each feed the
    // decoder is asked until it needs more or reports a fault, as one read may bring several
    // frames.
    void take(ByteView bytes) {
        if (head) {
            decoder_.feed(bytes);
        } else {
            // The search runs over what has been gathered so far, which also finds a blank line
            // split between two reads.
            head_bytes_.append(text_of(bytes));
            const auto end = head_bytes_.find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            head = head_bytes_.substr(0, end + 4);
            // The server may send a frame right behind the head. What the read brought past the
            // blank line goes to the decoder, or the challenge could be lost.
            decoder_.feed(as_bytes(std::string_view(head_bytes_).substr(end + 4)));
        }
        for (auto next = decoder_.next(); next && !std::holds_alternative<event::NeedMore>(*next);
             next = decoder_.next()) {
            if (const auto* message = std::get_if<event::Message>(&*next))
                messages.emplace_back(message->payload.begin(), message->payload.end());
            if (const auto* ping = std::get_if<event::Ping>(&*next)) {
                pings.push_back(text_of(ping->payload));
                if (answers_pings)
                    send(client_frame(0x8a, ping->payload));
            }
            if (const auto* pong = std::get_if<event::Pong>(&*next))
                pongs.emplace_back(text_of(pong->payload));
            if (const auto* close = std::get_if<event::Close>(&*next))
                close_code = close->code.value_or(0);
        }
    }

    tcp::socket socket_;
    std::array<Byte, 4096> chunk_{};
    std::string head_bytes_;
    WebSocketDecoder decoder_{Role::Client, 1 << 20};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class WebSocketWireTest : public RelayTest {
protected:
    /// A wire client whose upgrade the server has answered and that has its challenge.
    std::unique_ptr<WireClient> upgraded_client(bool answers_pings = false) {
        auto wire = std::make_unique<WireClient>(context, server->port());
        // Set before the request goes out, so that even the first ping is answered.
        wire->answers_pings = answers_pings;
        wire->request_upgrade();
        // The first message is the server's challenge. A closed connection ends the wait too, so a
        // test that reads the challenge first checks that there is one.
        EXPECT_TRUE(run_until([&] { return !wire->messages.empty() || wire->closed; }));
        return wire;
    }
};

TEST_F(WebSocketWireTest, TheUpgradeAnswerSwitchesWithTheAcceptValueAndNamesNothingElse) {
    start_server();
    WireClient wire(context, server->port());
    wire.request_upgrade();
    ASSERT_TRUE(run_until([&] { return wire.head.has_value(); }));
    const HttpHead answer(*wire.head);
    EXPECT_EQ(answer.first_line, "HTTP/1.1 101 Switching Protocols");
    // Compares the full set of names, so a field added to the answer fails the test.
    EXPECT_EQ(answer.names(),
              (std::set<std::string>{"upgrade", "connection", "sec-websocket-accept"}))
        << *wire.head;
    EXPECT_EQ(answer.fields.count("server"), 0u) << *wire.head;
    EXPECT_EQ(answer.fields.find("sec-websocket-accept")->second, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST_F(WebSocketWireTest, TheServerAnswersPingsAndTakesAProofInFragmentsWithAPingBetween) {
    start_server();
    const auto wire = upgraded_client();
    ASSERT_EQ(wire->messages.size(), 1u);
    const auto challenge = decode_frame(wire->messages[0]);
    ASSERT_TRUE(challenge && std::holds_alternative<ServerChallenge>(*challenge));

    wire->send(client_frame(0x89, as_bytes("are you there")));
    ASSERT_TRUE(run_until([&] { return !wire->pongs.empty(); }));
    EXPECT_EQ(wire->pongs[0], "are you there");

    // The proof has to be made for the nonce of this connection's challenge.
    const auto proof =
        encode_frame(make_proof(key_pair(1), std::get<ServerChallenge>(*challenge).nonce));
    const auto part = [&](std::size_t from, std::size_t to) {
        return ByteView(proof).subspan(from, to - from);
    };
    // 0x02 opens a binary message without FIN, 0x00 continues it and 0x80 ends it. Control frames
    // may come between fragments, and the ping's payload must not end up in the proof.
    wire->send(client_frame(0x02, part(0, 40)));
    wire->send(client_frame(0x89, as_bytes("between")));
    wire->send(client_frame(0x00, part(40, 80)));
    wire->send(client_frame(0x80, part(80, proof.size())));
    // The challenge was the first message, so the answer to the proof is the second.
    ASSERT_TRUE(run_until([&] { return wire->messages.size() == 2 || wire->closed; }));
    EXPECT_EQ(decode_frame(wire->messages[1]), RelayFrame(ServerAccepted{}));
    EXPECT_EQ(wire->pongs, (std::vector<std::string>{"are you there", "between"}));
}

TEST_F(WebSocketWireTest, TheServerClosesOnAFrameThatBreaksTheProtocolWithTheCodeThatSaysWhy) {
    start_server();
    // One byte over the limit. append_frame picks the length form by size, which client_frame does
    // not.
    Bytes oversized;
    websocket::append_frame(oversized, websocket::Opcode::Binary, filled(max_frame_size + 1, 0),
                            wire_mask);
    // 1002 is a protocol error, 1003 a kind of data that is not taken, 1009 a message too big. The
    // ping row stops after its length, so the server has to refuse it without waiting for key or
    // payload.
    const struct {
        std::string_view name;
        Bytes frame;
        std::uint16_t code;
    } cases[] = {
        {"an unmasked frame", {0x82, 0x01, 0x02}, 1002},
        {"a text message", client_frame(0x81, as_bytes("hello")), 1003},
        {"a message over the limit", oversized, 1009},
        {"a ping of 126 bytes", {0x89, 0xfe, 0x00, 0x7e}, 1002},
        {"a reserved opcode", client_frame(0x83, {}), 1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection per row, as the server has closed the one before.
        const auto wire = upgraded_client();
        wire->send(c.frame);
        // The close frame comes ahead of the end of the stream, so close_code is known by the time
        // closed is set.
        ASSERT_TRUE(run_until([&] { return wire->closed; }));
        EXPECT_EQ(wire->close_code, c.code);
    }
}

TEST_F(WebSocketWireTest, AQuietClientIsPingedAndDroppedWhileOneThatAnswersStays) {
    RelayLimits limits;
    limits.keep_alive = 200ms;
    start_server(limits);
    const auto quiet = upgraded_client();
    const auto answering = upgraded_client(/*answers_pings=*/true);
    ASSERT_TRUE(run_until([&] { return quiet->closed; }));
    // The first quiet spell brings a ping and the second ends the connection, which leaves room
    // for one ping.
    EXPECT_EQ(quiet->pings.size(), 1u);
    // Pinged after each quiet spell, it outlives the two spells that end a client that is
    // silent.
    ASSERT_TRUE(run_until([&] { return answering->pings.size() >= 3 || answering->closed; }));
    EXPECT_FALSE(answering->closed);
}

/// What a dialled channel's opening and writes do, against a server the test plays.
struct DialledChannelRun {
    // Parameters are taken by value, so the coroutine's frame keeps the channel and the result
    // alive across its waits, even if the test body returns early.
    static runtime::Task<void> open(std::shared_ptr<FrameChannel> channel,
                                    std::shared_ptr<std::optional<error_code>> result) {
        result->emplace(co_await channel->open());
    }
    static runtime::Task<void> write(std::shared_ptr<FrameChannel> channel, Bytes message) {
        co_await channel->write(message);
    }
};

TEST_F(RelayTest, ADialledChannelChecksTheAnswerAndMasksEachFrameWithAFreshKey) {
    // Port 0 lets the system pick a free port, which is read back for the dial target.
    tcp::acceptor acceptor(context, {asio::ip::address_v4::loopback(), 0});
    const auto port = acceptor.local_endpoint().port();
    // The answer is made from the key that the channel sent. An empty error_code means that the
    // opening succeeded.
    const struct {
        std::string_view name;
        std::function<std::string(std::string_view key)> answer;
        std::optional<error_code> result;
    } cases[] = {
        {"the switch", websocket::upgrade_answer, error_code{}},
        {"the accept value of another key",
         [](std::string_view) { return websocket::upgrade_answer(example_key); },
         WebSocketFault::BadAccept},
        {"no switch", [](std::string_view) { return std::string("HTTP/1.1 200 OK\r\n\r\n"); },
         WebSocketFault::BadAnswerStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto channel = make_dialled_channel(
            context.get_executor(), nullptr,
            DialTarget{"127.0.0.1", false, port, "127.0.0.1:" + std::to_string(port), "/relay"},
            {max_frame_size, 10s, 1h});
        // The optional stays empty while the opening runs, which keeps "not done" apart from "done
        // without an error".
        auto result = std::make_shared<std::optional<error_code>>();
        const auto opening = runtime::TaskHandle::spawn(context.get_executor(),
                                                        DialledChannelRun::open(channel, result));
        tcp::socket socket(context);
        bool accepted = false;
        // Accepting is asynchronous because the channel runs on the same context: a blocking call
        // here would keep it from connecting.
        acceptor.async_accept(socket, [&](error_code) { accepted = true; });
        ASSERT_TRUE(run_until([&] { return accepted; }));
        std::string request;
        bool read = false;
        asio::async_read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n",
                               [&](error_code, std::size_t) { read = true; });
        ASSERT_TRUE(run_until([&] { return read; }));
        const HttpHead head(request);
        EXPECT_EQ(head.first_line, "GET /relay HTTP/1.1");
        EXPECT_EQ(head.names(),
                  (std::set<std::string>{"host", "upgrade", "connection", "sec-websocket-key",
                                         "sec-websocket-version"}))
            << request;
        const auto key = head.fields.find("sec-websocket-key")->second;
        EXPECT_TRUE(websocket::is_websocket_key(key)) << key;
        asio::write(socket, asio::buffer(c.answer(key)));
        ASSERT_TRUE(run_until([&] { return result->has_value(); }));
        EXPECT_EQ(**result, *c.result);
        // After a refused answer there is no open channel to write to.
        if (**result)
            continue;

        // Both writes are started before the context runs again, so the channel has to keep their
        // frames from mixing.
        std::vector<runtime::TaskHandle> writes;
        for (int i = 0; i < 2; ++i)
            writes.push_back(runtime::TaskHandle::spawn(
                context.get_executor(), DialledChannelRun::write(channel, text_bytes("hi"))));
        Bytes frames;
        ASSERT_TRUE(run_until([&] {
            std::array<Byte, 64> chunk;
            error_code ignored;
            // Reads just what has already arrived: a blocking read would hold up the context and
            // with it the writes.
            if (socket.available(ignored) > 0)
                frames.insert(frames.end(), chunk.begin(),
                              chunk.begin() + static_cast<std::ptrdiff_t>(
                                                  socket.read_some(asio::buffer(chunk), ignored)));
            // A frame here has 2 bytes of head, 4 of key and 2 of payload, so two frames take 16
            // bytes.
            return frames.size() >= 16;
        }));
        // In the server's role the decoder refuses unmasked frames, so getting both messages shows
        // that they were masked.
        WebSocketDecoder server_side(Role::Server, max_frame_size);
        server_side.feed(frames);
        for (int i = 0; i < 2; ++i) {
            const auto next = server_side.next();
            ASSERT_TRUE(next && std::holds_alternative<event::Message>(*next));
            EXPECT_EQ(text_of(std::get<event::Message>(*next).payload), "hi");
        }
        // With 8 bytes to a frame, the first key lies at bytes 2 to 5 and the second at 10 to 13.
        EXPECT_FALSE(std::equal(frames.begin() + 2, frames.begin() + 6, frames.begin() + 10))
            << "both frames have one masking key";
        channel->abort();
    }
}

} // namespace
} // namespace platform::relay::testing
