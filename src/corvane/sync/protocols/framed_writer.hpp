#pragma once

#include "corvane/sync/protocols/cbor_frame_codec.hpp"
#include "platform/runtime/byte_stream.hpp"
#include "platform/runtime/task.hpp"

#include <cstddef>

namespace corvane::sync {

/// Puts messages, one CBOR item each, on the sending half of a stream. The stream outlives the
/// writer; one task uses it. Every send flushes, so a sent message has been handed to the
/// stream in full when `send` returns; `write` only queues, for a run of messages that would
/// otherwise wait for the stream once each.
template <typename Message> class FramedWriter {
public:
    using Codec = CborFrameCodec<Message>;
    /// A buffer this full is flushed before another message is added to it.
    static constexpr std::size_t back_pressure_limit = 8192;

    explicit FramedWriter(platform::runtime::SendStream& stream) : stream_(stream) {
        buffer_.reserve(back_pressure_limit);
    }

    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    platform::runtime::Task<platform::Result<void, CborCodecError>> send(const Message& message) {
        if (buffer_.size() >= back_pressure_limit) {
            if (auto flushed = co_await flush(); !flushed)
                co_return flushed;
        }
        Codec::encode(message, buffer_);
        co_return co_await flush();
    }

    /// Adds `message` to what goes out without waiting for it to leave: the buffer is handed to
    /// the stream once it holds `back_pressure_limit` bytes, the rest with the next `send`,
    /// `flush` or `close`.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    platform::runtime::Task<platform::Result<void, CborCodecError>> write(const Message& message) {
        Codec::encode(message, buffer_);
        if (buffer_.size() < back_pressure_limit)
            co_return platform::Result<void, CborCodecError>{};
        co_return co_await hand_over();
    }

    /// Hands the whole buffer to the stream and waits until the stream has sent it.
    platform::runtime::Task<platform::Result<void, CborCodecError>> flush() {
        if (auto handed = co_await hand_over(); !handed)
            co_return handed;
        if (auto flushed = co_await stream_.flush(); !flushed) {
            co_return std::unexpected(CborCodecError::from_stream(flushed.error()));
        }
        co_return platform::Result<void, CborCodecError>{};
    }

    /// Flushes, then finishes the sending half, so that the peer reads the end after the last
    /// item.
    platform::runtime::Task<platform::Result<void, CborCodecError>> close() {
        if (auto flushed = co_await flush(); !flushed)
            co_return flushed;
        if (auto finished = co_await stream_.finish(); !finished) {
            co_return std::unexpected(CborCodecError::from_stream(finished.error()));
        }
        co_return platform::Result<void, CborCodecError>{};
    }

    std::size_t buffered() const { return buffer_.size(); }

private:
    /// Writes the whole buffer into the stream, which sends it when it can.
    platform::runtime::Task<platform::Result<void, CborCodecError>> hand_over() {
        std::size_t written = 0;
        while (written < buffer_.size()) {
            platform::Result<std::size_t, platform::runtime::StreamError> wrote;
            try {
                wrote = co_await stream_.write(platform::ByteView(buffer_).subspan(written));
            } catch (...) {
                // Cancelled: what went out is gone from the buffer, so a later flush sends the
                // rest of the item and the peer still reads whole items.
                buffer_.erase(buffer_.begin(),
                              buffer_.begin() + static_cast<std::ptrdiff_t>(written));
                throw;
            }
            if (!wrote) {
                buffer_.erase(buffer_.begin(),
                              buffer_.begin() + static_cast<std::ptrdiff_t>(written));
                co_return std::unexpected(CborCodecError::from_stream(wrote.error()));
            }
            if (*wrote == 0) {
                buffer_.erase(buffer_.begin(),
                              buffer_.begin() + static_cast<std::ptrdiff_t>(written));
                co_return std::unexpected(
                    CborCodecError::stream_failure("failed to write frame to transport"));
            }
            written += *wrote;
        }
        buffer_.clear();
        co_return platform::Result<void, CborCodecError>{};
    }

    platform::runtime::SendStream& stream_;
    platform::Bytes buffer_;
};

} // namespace corvane::sync
