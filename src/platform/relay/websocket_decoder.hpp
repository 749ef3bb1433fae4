#pragma once

// Reads the frames of a WebSocket connection from the bytes that come, with no I/O: bytes go
// in, and out come whole messages, reassembled from their fragments, and the control frames
// between them. Anything the protocol forbids ends decoding with the fault, which the
// connection then closes with.
//
// Threads: one owner; not thread-safe.

#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"
#include "platform/relay/websocket_errors.hpp"
#include "platform/relay/websocket_frame.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace platform::relay::websocket {

/// Which side reads: a server takes only masked frames, a client only unmasked ones.
enum class Role { Server, Client };

/// The views in the events stay valid until the next call of `next` or `feed`.
namespace event {
/// Every byte fed so far has been used: feed more.
struct NeedMore {};
struct Message {
    bool binary;
    ByteView payload;
};
struct Ping {
    ByteView payload;
};
struct Pong {
    ByteView payload;
};
struct Close {
    std::optional<std::uint16_t> code;
    std::string_view reason;
};
} // namespace event

using Event = std::variant<event::NeedMore, event::Message, event::Ping, event::Pong, event::Close>;

class WebSocketDecoder {
public:
    /// `message_size` bounds each message, its fragments together, and is checked at each
    /// frame's head: what the decoder holds never grows past one message, one control frame and
    /// the bytes fed since it last asked for more.
    WebSocketDecoder(Role role, std::size_t message_size)
        : role_(role), message_size_(message_size) {}

    void feed(ByteView bytes);
    /// The next event. After a fault, every call gives that fault again.
    Result<Event, WebSocketFault> next();

private:
    struct Head {
        bool fin;
        Opcode opcode;
        std::optional<MaskKey> mask;
        std::uint64_t length;
    };

    /// The head at the start of the input, once all of it is there.
    Result<std::optional<Head>, WebSocketFault> read_head();
    /// What the first two bytes of a head break, given the message in progress.
    std::optional<WebSocketFault> check_sequence(Opcode opcode, bool fin,
                                                 std::uint8_t short_length) const;
    /// Moves the bytes of the current frame's payload that have come to where it gathers.
    void take_payload();
    /// The event of a whole frame; none for a fragment that does not end its message.
    Result<std::optional<Event>, WebSocketFault> frame_event(const Head& head);
    static Result<std::optional<Event>, WebSocketFault> close_event(ByteView payload);

    Role role_;
    std::size_t message_size_;
    Bytes input_;
    std::size_t used_ = 0; // of `input_`
    std::optional<Head> head_;
    std::uint64_t payload_taken_ = 0; // of the current frame
    /// The message being gathered, from its first frame on, as `message_opcode_` tells.
    std::optional<Opcode> message_opcode_;
    Bytes message_;
    Bytes control_;
    bool message_given_ = false;
    bool control_given_ = false;
    std::optional<WebSocketFault> fault_;
};

} // namespace platform::relay::websocket
