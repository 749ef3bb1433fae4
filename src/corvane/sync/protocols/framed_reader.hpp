#pragma once

#include "corvane/sync/protocols/cbor_frame_codec.hpp"
#include "platform/cbor/item_scanner.hpp"
#include "platform/runtime/byte_stream.hpp"
#include "platform/runtime/task.hpp"

#include <cstddef>
#include <optional>

namespace corvane::sync {

/// Takes messages, one CBOR item each, off the receiving half of a stream. The stream outlives
/// the reader; one task uses it.
///
/// Items are found with a scanner that resumes where the last read left it, so an item costs one
/// walk over its bytes however finely it arrives, and one decode once it is complete. An item
/// that outgrows `CborFrameCodec::max_item_size` fails the stream before it is buffered whole.
/// After a failure the next call reports the end of the stream, and so does every call after the
/// end: the reader never skips bytes to find a later item.
template <typename Message> class FramedReader {
public:
    using Codec = CborFrameCodec<Message>;
    static constexpr std::size_t read_size = 8192;

    explicit FramedReader(platform::runtime::RecvStream& stream) : stream_(stream) {
        buffer_.reserve(read_size);
    }

    /// The next message, or `std::nullopt` at the end of the stream.
    platform::runtime::Task<platform::Result<std::optional<Message>, CborCodecError>> next() {
        for (;;) {
            if (ended_)
                co_return std::nullopt;
            auto framed = frame();
            if (!framed || *framed)
                co_return framed;
            if (end_seen_) {
                ended_ = true;
                if (buffer_.empty())
                    co_return std::nullopt;
                buffer_.clear();
                co_return std::unexpected(
                    CborCodecError::stream_failure("bytes remaining on stream"));
            }
            auto read = co_await read_more();
            if (!read) {
                ended_ = true;
                co_return std::unexpected(CborCodecError::from_stream(read.error()));
            }
            if (*read == 0)
                end_seen_ = true;
        }
    }

private:
    /// The first message of the buffer once it is complete.
    platform::Result<std::optional<Message>, CborCodecError> frame() {
        auto scanned = scanner_.scan(buffer_);
        if (!scanned) {
            ended_ = true;
            return std::unexpected(scan_failure(scanned.error()));
        }
        if (!*scanned)
            return std::nullopt;
        const std::size_t size = **scanned;
        auto message = Codec::decode(platform::ByteView(buffer_).first(size));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size));
        if (!message) {
            ended_ = true;
            return std::unexpected(message.error());
        }
        return std::optional<Message>(*std::move(message));
    }

    /// What the item's own decoding says of it comes first: in the order the bytes stand, a
    /// wrong field can come before the malformed byte that the scanner stopped at.
    CborCodecError scan_failure(const platform::cbor::ScanError& error) const {
        if (const auto* too_large = error.get_if<platform::cbor::scan_error::TooLarge>()) {
            return cbor_codec_error::TooLarge{too_large->limit};
        }
        auto decoded = Codec::decode(buffer_);
        if (!decoded && !is_incomplete(decoded.error()))
            return decoded.error();
        if (const auto* syntax = error.get_if<platform::cbor::scan_error::Syntax>()) {
            return cbor_codec_error::Decode{platform::cbor::decode_error::Syntax{syntax->position}};
        }
        return cbor_codec_error::Decode{platform::cbor::decode_error::RecursionLimitExceeded{}};
    }

    static bool is_incomplete(const CborCodecError& error) {
        const auto* decode = error.get_if<cbor_codec_error::Decode>();
        return decode && decode->error.is_incomplete();
    }

    platform::runtime::Task<platform::Result<std::size_t, platform::runtime::StreamError>>
    read_more() {
        const std::size_t kept = buffer_.size();
        buffer_.resize(kept + read_size);
        // A read cancelled with its task has taken nothing: the reader stays usable.
        platform::Result<std::size_t, platform::runtime::StreamError> read;
        try {
            read = co_await stream_.read(std::span(buffer_).subspan(kept));
        } catch (...) {
            buffer_.resize(kept);
            throw;
        }
        buffer_.resize(kept + (read ? *read : 0));
        co_return read;
    }

    platform::runtime::RecvStream& stream_;
    platform::Bytes buffer_;
    platform::cbor::ItemScanner scanner_{Codec::max_item_size};
    bool end_seen_ = false;
    bool ended_ = false;
};

} // namespace corvane::sync
