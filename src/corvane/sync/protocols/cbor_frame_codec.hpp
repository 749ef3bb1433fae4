#pragma once

#include "corvane/sync/protocols/cbor_codec_error.hpp"
#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"
#include "platform/cbor/codec.hpp"

#include <cstddef>

namespace corvane::sync {

namespace frame_detail {

/// Bigger than any message a node makes (an operation of the largest payload the board sends is
/// a few hundred bytes), small enough that a peer cannot make a node hold much.
inline constexpr std::size_t default_max_item_size = 16 * 1024 * 1024;

/// A protocol whose messages are all small names a tighter bound as `max_frame_size`.
template <typename Message> constexpr std::size_t max_item_size_of() {
    if constexpr (requires { Message::max_frame_size; }) {
        return Message::max_frame_size;
    } else {
        return default_max_item_size;
    }
}

} // namespace frame_detail

/// The framing of the node's stream protocols: each message is one CBOR item, the items follow
/// each other with nothing between them. It holds no state; the framed reader and writer do.
template <platform::cbor::Encodable Message> struct CborFrameCodec {
    static constexpr std::size_t max_item_size = frame_detail::max_item_size_of<Message>();

    /// The message in `item`, which holds exactly one complete item.
    static platform::Result<Message, CborCodecError> decode(platform::ByteView item) {
        platform::cbor::Reader reader(item);
        auto head = reader.peek();
        if (head && head->major != platform::cbor::Major::Map) {
            return std::unexpected(
                cbor_codec_error::Decode{platform::cbor::Reader::invalid_type(*head, "map")});
        }
        auto message = platform::cbor::read<Message>(reader);
        if (!message)
            return std::unexpected(cbor_codec_error::Decode{message.error()});
        return *std::move(message);
    }

    /// Appends the item of `message` to `out`.
    static void encode(const Message& message, platform::Bytes& out) {
        platform::cbor::Writer writer(out);
        platform::cbor::write(writer, message);
    }
};

} // namespace corvane::sync
