/*
 * Checks the WebSocket frame writer against frames spelled out in hex, and the decoder against
 * streams that are whole, fragmented or forbidden. The decode helper feeds bytes to a fresh
 * decoder in pieces of a chosen size and turns the events into short strings, so a case is a row
 * of bytes and expected text. Running one row with several piece sizes shows that the result does
 * not depend on how reads split the stream. Many input frames come from client_frame or from hex,
 * apart from the writer under test, so that an error in the writer does not hide one in the
 * decoder.
 */
#include "platform/base/hex.hpp"
#include "platform/relay/websocket_decoder.hpp"
#include "platform/relay/websocket_frame.hpp"
#include "support/hex_bytes.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform::relay::websocket {
namespace {

using test_support::hex_bytes;

// Masks "Hello" to 7f 9f 4d 51 58: 0x48 ^ 0x37 is 0x7f, and the fifth byte meets the key's first
// byte again, 0x6f ^ 0x37 = 0x58.
constexpr MaskKey example_mask{0x37, 0xfa, 0x21, 0x3d};

/// A frame with `first` as its first byte (FIN, opcode) and a payload of at most 125 bytes,
/// masked as a client masks, written out by hand.
Bytes client_frame(Byte first, std::string_view payload) {
    // The second byte is the mask bit plus the length, so "hi" gives 0x82. From 126 on, the low
    // seven bits would announce a longer length field, which this helper does not write.
    Bytes out{first, static_cast<Byte>(0x80 | payload.size())};
    out.insert(out.end(), example_mask.begin(), example_mask.end());
    for (std::size_t i = 0; i < payload.size(); ++i)
        out.push_back(static_cast<Byte>(payload[i]) ^ example_mask[i % 4]);
    return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::string text_of(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string describe(const Event& event) {
    if (const auto* message = std::get_if<event::Message>(&event))
        return (message->binary ? "binary " : "text ") + text_of(message->payload);
    if (const auto* ping = std::get_if<event::Ping>(&event))
        return "ping " + text_of(ping->payload);
    if (std::holds_alternative<event::Pong>(event))
        return "pong";
    // What is left must be a close: std::get throws on NeedMore, which decode filters out before
    // it calls here.
    const auto& close = std::get<event::Close>(event);
    return close.code ? fmt::format("close {} {}", *close.code, close.reason) : "close";
}

// Keeps the events up to the fault, so a test can check both that the decoder failed and that
// nothing came out before.
struct Decoded {
    std::vector<std::string> events;
    std::optional<WebSocketFault> fault;
};

/// What a decoder makes of `bytes` fed `chunk` bytes at a time.
Decoded decode(Role role, std::size_t message_size, ByteView bytes, std::size_t chunk) {
    WebSocketDecoder decoder(role, message_size);
    Decoded out;
    // chunk must not be zero, or the loop would not advance. The last piece is cut to what is
    // left: 13 bytes fed 5 at a time come as 5, 5 and 3.
    for (std::size_t at = 0; at < bytes.size() && !out.fault; at += chunk) {
        decoder.feed(bytes.subspan(at, std::min(chunk, bytes.size() - at)));
        // One piece can finish several frames, so the decoder is emptied before the next feed.
        for (;;) {
            const auto next = decoder.next();
            if (!next) {
                out.fault = next.error();
                // Asking again after a fault must give the same fault and not resume in the middle
                // of a broken stream.
                EXPECT_EQ(decoder.next().error(), next.error()) << "the fault does not stay";
                break;
            }
            if (std::holds_alternative<event::NeedMore>(*next))
                break;
            out.events.push_back(describe(*next));
        }
    }
    return out;
}

TEST(WebSocketFrame, WritesEachLengthFormAndMasksWithTheKeyGiven) {
    struct Case {
        Opcode opcode;
        Bytes payload;
        std::optional<MaskKey> mask;
        std::size_t head_size;
        Bytes start; // the frame's first bytes: its head, and of its payload as many as shown
    };
    const auto hello = hex_bytes({"48656c6c6f"});
    // The sizes sit on the edges of the length forms: 125 still fits the second byte, 126 and
    // 65535 take two more bytes, 65536 takes eight. The last head is 2 + 8 + 4 = 14 bytes with its
    // mask, and as its payload is zeros, the masked payload begins with the key itself.
    const Case cases[] = {
        {Opcode::Text, hello, std::nullopt, 2, hex_bytes({"8105 48656c6c6f"})},
        {Opcode::Text, hello, example_mask, 6, hex_bytes({"8185 37fa213d 7f9f4d5158"})},
        {Opcode::Binary, hello, std::nullopt, 2, hex_bytes({"8205 48656c6c6f"})},
        {Opcode::Ping, hello, example_mask, 6, hex_bytes({"8985 37fa213d 7f9f4d5158"})},
        {Opcode::Binary, Bytes(125, 0), std::nullopt, 2, hex_bytes({"827d 00"})},
        {Opcode::Binary, Bytes(126, 0), std::nullopt, 4, hex_bytes({"827e 007e 00"})},
        {Opcode::Binary, Bytes(65535, 0), std::nullopt, 4, hex_bytes({"827e ffff 00"})},
        {Opcode::Binary, Bytes(65536, 0), example_mask, 14,
         hex_bytes({"82ff 0000000000010000 37fa213d 37fa213d"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_hex(c.start));
        Bytes frame;
        append_frame(frame, c.opcode, c.payload, c.mask);
        EXPECT_EQ(frame.size(), c.head_size + c.payload.size());
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(c.start.size())),
                  c.start);
        // A masked frame is read in the server's role and an unmasked one in the client's, since
        // the decoder refuses the reverse. The limit of 131072 bytes leaves room for the largest
        // case.
        const auto decoded = decode(c.mask ? Role::Server : Role::Client, 1 << 17, frame, 1000);
        ASSERT_EQ(decoded.events.size(), 1u);
        // Drops the kind, which ends at the first space, and compares the payload alone.
        EXPECT_EQ(decoded.events[0].substr(decoded.events[0].find(' ') + 1), text_of(c.payload));
    }
    EXPECT_EQ(close_payload(CloseCode::GoingAway, "bye"), hex_bytes({"03e9 627965"}));
    // The code takes 2 bytes, so 200 characters of reason would make 202; the reason is cut to
    // keep within what a control frame may carry.
    EXPECT_EQ(close_payload(CloseCode::Normal, std::string(200, 'x')).size(), max_control_payload);
}

// The ping inside the fragmented message is reported first, as the message is complete only with
// its last fragment.
TEST(WebSocketDecoder, ReassemblesMessagesAroundControlFramesWhateverTheReadsBringAtOnce) {
    struct Case {
        std::string_view name;
        Role role;
        Bytes bytes;
        std::vector<std::string> events;
    };
    Bytes long_frames;
    // 200 bytes need the two-byte length and 70000 the eight-byte one, which client_frame cannot
    // write.
    append_frame(long_frames, Opcode::Binary, as_bytes(std::string(200, 'a')), example_mask);
    append_frame(long_frames, Opcode::Binary, as_bytes(std::string(70000, 'b')), example_mask);
    Bytes from_server;
    append_frame(from_server, Opcode::Binary, as_bytes(std::string_view("abc")));
    // A first byte without 0x80, the FIN bit, leaves the message open: 0x02 starts a binary one,
    // 0x00 continues it and 0x80 ends it. The close literal is split after \xe8 because the escape
    // would take the b of "bye" as another hex digit.
    const Case cases[] = {
        {"a fragmented message with a ping inside",
         Role::Server,
         joined({client_frame(0x02, "ab"), client_frame(0x89, "p"), client_frame(0x00, "cd"),
                 client_frame(0x80, "e")}),
         {"ping p", "binary abcde"}},
        {"text, a pong, and a close with code and reason",
         Role::Server,
         joined({client_frame(0x81, "hi"), client_frame(0x8a, ""),
                 client_frame(0x88, "\x03\xe8"
                                    "bye")}),
         {"text hi", "pong", "close 1000 bye"}},
        {"a close without code", Role::Server, client_frame(0x88, ""), {"close"}},
        {"an empty message", Role::Server, client_frame(0x82, ""), {"binary "}},
        {"lengths in two and in eight bytes",
         Role::Server,
         long_frames,
         {"binary " + std::string(200, 'a'), "binary " + std::string(70000, 'b')}},
        {"an unmasked frame to a client", Role::Client, from_server, {"binary abc"}},
    };
    for (const auto& c : cases) {
        // One byte at a time splits every head. Five bytes end inside the six-byte head of a short
        // masked frame, so the key itself arrives in two parts.
        for (const std::size_t chunk : {c.bytes.size(), std::size_t{1}, std::size_t{5}}) {
            SCOPED_TRACE(fmt::format("{}, {} bytes at a time", c.name, chunk));
            const auto decoded = decode(c.role, 1 << 17, c.bytes, chunk);
            EXPECT_FALSE(decoded.fault.has_value());
            EXPECT_EQ(decoded.events, c.events);
        }
    }
}

TEST(WebSocketDecoder, RefusesWhatTheProtocolForbids) {
    struct Case {
        std::string_view name;
        Bytes bytes;
        WebSocketFault fault;
        Role role = Role::Server;
    };
    // Several rows stop at the head, so the fault has to come before any payload does. With the
    // limit of 16 used below, 0x91 announces 17 bytes, one too many, and the two fragments add up
    // to 10 + 7 = 17. The close codes are 0x03ed for 1005 and 0x0bb7 for 2999.
    const Case cases[] = {
        {"a reserved bit", hex_bytes({"c280 00000000"}), WebSocketFault::ReservedBits},
        {"opcode 3", hex_bytes({"8380 00000000"}), WebSocketFault::UnknownOpcode},
        {"control opcode 0xb", hex_bytes({"8b80 00000000"}), WebSocketFault::UnknownOpcode},
        {"an unmasked frame to the server", hex_bytes({"8201 aa"}), WebSocketFault::UnmaskedFrame},
        {"a masked frame to a client", hex_bytes({"8281 00000000 aa"}), WebSocketFault::MaskedFrame,
         Role::Client},
        {"a fragmented ping", hex_bytes({"0980 00000000"}), WebSocketFault::FragmentedControlFrame},
        {"a ping of 126 bytes", hex_bytes({"89fe 007e"}), WebSocketFault::LongControlFrame},
        {"a short length in two bytes", hex_bytes({"82fe 0005 00000000"}),
         WebSocketFault::OverlongLength},
        {"a two-byte length in eight", hex_bytes({"82ff 000000000000ffff 00000000"}),
         WebSocketFault::OverlongLength},
        {"the top bit of an eight-byte length", hex_bytes({"82ff 8000000000010000 00000000"}),
         WebSocketFault::OverlongLength},
        {"a frame over the limit", hex_bytes({"8291 00000000"}), WebSocketFault::MessageTooBig},
        {"fragments over the limit together",
         joined({client_frame(0x02, "0123456789"), hex_bytes({"8087 00000000"})}),
         WebSocketFault::MessageTooBig},
        {"a continuation of no message", hex_bytes({"8080 00000000"}),
         WebSocketFault::ContinuationOutsideMessage},
        {"a message inside another", joined({client_frame(0x02, "a"), client_frame(0x82, "b")}),
         WebSocketFault::DataFrameInsideMessage},
        {"a close payload of one byte", client_frame(0x88, "\x03"),
         WebSocketFault::BadClosePayload},
        {"close code 1005, which means none", client_frame(0x88, "\x03\xed"),
         WebSocketFault::BadCloseCode},
        {"close code 2999, reserved", client_frame(0x88, "\x0b\xb7"), WebSocketFault::BadCloseCode},
        {"a close reason that is no UTF-8", client_frame(0x88, "\x03\xe8\xff"),
         WebSocketFault::BadCloseReason},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {c.bytes.size(), std::size_t{1}}) {
            SCOPED_TRACE(fmt::format("{}, {} bytes at a time", c.name, chunk));
            const auto decoded = decode(c.role, 16, c.bytes, chunk);
            EXPECT_EQ(decoded.fault, c.fault);
            // An opening fragment before the fault must not surface as a message of its own.
            EXPECT_TRUE(decoded.events.empty());
        }
    }
}

} // namespace
} // namespace platform::relay::websocket
