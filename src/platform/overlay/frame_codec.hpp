#pragma once

// Frames on a gossip stream: the format is described at the codec's definitions.

#include "platform/base/error.hpp"
#include "platform/base/result.hpp"
#include "platform/overlay/messages.hpp"

#include <cstddef>
#include <string_view>

namespace platform::overlay {

namespace frame_error {
struct TooLong {
    static constexpr std::string_view name = "TooLong";
    static constexpr std::string_view text = "a frame of {} bytes exceeds the limit of {}";
    std::size_t length;
    std::size_t limit;
};
struct Truncated {
    static constexpr std::string_view name = "Truncated";
    static constexpr std::string_view text = "the frame ends inside its {}";
    std::string_view field;
};
struct UnknownKind {
    static constexpr std::string_view name = "UnknownKind";
    static constexpr std::string_view text = "unknown message kind {}";
    unsigned kind;
};
struct InvalidPeer {
    static constexpr std::string_view name = "InvalidPeer";
    static constexpr std::string_view text = "a peer id that is no valid key";
};
struct ListTooLong {
    static constexpr std::string_view name = "ListTooLong";
    static constexpr std::string_view text = "a list of {} entries exceeds the cap of {}";
    std::size_t count;
    std::size_t cap;
};
struct TrailingBytes {
    static constexpr std::string_view name = "TrailingBytes";
    static constexpr std::string_view text = "{} bytes after the message";
    std::size_t count;
};
struct BadFlag {
    static constexpr std::string_view name = "BadFlag";
    static constexpr std::string_view text = "a flag byte of {}";
    unsigned value;
};
} // namespace frame_error

/// Why a frame was refused. A refused frame is dropped; the connection it came on goes on.
class FrameError
    : public ErrorOf<frame_error::TooLong, frame_error::Truncated, frame_error::UnknownKind,
                     frame_error::InvalidPeer, frame_error::ListTooLong, frame_error::TrailingBytes,
                     frame_error::BadFlag> {
public:
    using ErrorOf::ErrorOf;
};

/// The caps a decoder holds lists and lengths to.
struct FrameLimits {
    /// The largest frame body: the largest payload and the room of a frame's fixed fields.
    std::size_t max_body;
    std::size_t max_shuffle_peers;
    std::size_t max_announcements;
};

inline constexpr std::size_t length_prefix_size = 4;
/// Topic and kind, and the round of a payload frame: what precedes a payload in a body.
inline constexpr std::size_t gossip_header_size = 32 + 1 + 2;

/// The body's length from a frame's prefix, refused when past the limit, so that a reader
/// allocates nothing for a frame it will not take.
Result<std::size_t, FrameError> decode_length(const ByteArray<length_prefix_size>& prefix,
                                              const FrameLimits& limits);
/// The frame in `body`: the bytes after the length prefix.
Result<Frame, FrameError> decode_body(ByteView body, const FrameLimits& limits);

/// The whole frame, prefix included. For a payload frame the bytes are the header alone, so
/// that the payload itself is written after it as it is, uncopied: see `encoded_payload`.
Bytes encode_frame(const Frame& frame);
/// The payload a frame carries after the bytes `encode_frame` gave, if any.
const Bytes* encoded_payload(const Frame& frame);

} // namespace platform::overlay
