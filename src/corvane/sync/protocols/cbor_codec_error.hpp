#pragma once

#include "platform/base/error.hpp"
#include "platform/cbor/errors.hpp"
#include "platform/runtime/byte_stream.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::sync {

// The framing has no display text of its own: the protocols show its debug form.
namespace cbor_codec_error {
struct Decode {
    static constexpr std::string_view name = "Decode";
    static constexpr std::string_view text = "{}";
    platform::cbor::DecodeError error;
};
struct IO {
    static constexpr std::string_view name = "IO";
    static constexpr std::string_view text = "{}";
    std::string reason;
};
struct BrokenPipe {
    static constexpr std::string_view name = "BrokenPipe";
    static constexpr std::string_view text = "{}";
    std::string reason;
};
/// An item grew past the reader's bound before it was complete; it is never buffered further.
struct TooLarge {
    static constexpr std::string_view name = "TooLarge";
    static constexpr std::string_view text = "item larger than {} bytes";
    std::size_t limit;
};
} // namespace cbor_codec_error

/// Why a framed reader or writer failed.
class CborCodecError
    : public platform::ErrorOf<cbor_codec_error::Decode, cbor_codec_error::IO,
                               cbor_codec_error::BrokenPipe, cbor_codec_error::TooLarge> {
public:
    using ErrorOf::ErrorOf;

    /// A failure of the stream itself: the peer gone, or the transport's own failure.
    static CborCodecError from_stream(const platform::runtime::StreamError& error) {
        if (error.is<platform::runtime::stream_error::BrokenPipe>()) {
            return cbor_codec_error::BrokenPipe{"broken pipe"};
        }
        return stream_failure(error.message());
    }
    static CborCodecError stream_failure(std::string_view reason) {
        return cbor_codec_error::IO{"internal i/o stream error " + std::string(reason)};
    }
};

} // namespace corvane::sync
