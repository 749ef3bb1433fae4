#pragma once

// The two halves of a byte stream, as the node's protocols see them. QUIC streams implement them,
// and so do the in-process pipes that tests use; a protocol holds one of each and never learns
// which it has.

#include "platform/base/bytes.hpp"
#include "platform/base/error.hpp"
#include "platform/base/result.hpp"
#include "platform/runtime/task.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform::runtime {

namespace stream_error {
/// The peer has gone: its side of the stream was reset or the connection closed.
struct BrokenPipe {
    static constexpr std::string_view name = "BrokenPipe";
    static constexpr std::string_view text = "broken pipe";
};
/// Any other failure of the stream, in the transport's own words.
struct Failed {
    static constexpr std::string_view name = "Failed";
    static constexpr std::string_view text = "{}";
    std::string reason;
};
} // namespace stream_error

class StreamError : public ErrorOf<stream_error::BrokenPipe, stream_error::Failed> {
public:
    using ErrorOf::ErrorOf;
};

/// The sending half. One task uses it at a time; it belongs to the loop that made it.
class SendStream {
public:
    virtual ~SendStream() = default;

    /// Hands some of `bytes` to the stream, waiting while it cannot take any; returns how many it
    /// took. Zero means the stream accepts no more.
    virtual Task<Result<std::size_t, StreamError>> write(ByteView bytes) = 0;
    /// Waits until everything written has been handed to the transport.
    virtual Task<Result<void, StreamError>> flush() = 0;
    /// Ends the stream after what was written, so that the peer reads its end; fails when the
    /// stream has already been finished or reset.
    virtual Task<Result<void, StreamError>> finish() = 0;
};

/// The receiving half. One task uses it at a time; it belongs to the loop that made it.
class RecvStream {
public:
    virtual ~RecvStream() = default;

    /// Reads at least one byte into `buffer`, waiting until some arrive; returns how many were
    /// read, or 0 when the peer has finished the stream. A reset or a failed connection is an
    /// error, never a quiet end.
    virtual Task<Result<std::size_t, StreamError>> read(std::span<Byte> buffer) = 0;
};

/// Writes all of `bytes`, waiting as the stream takes them; a stream that accepts no more fails.
Task<Result<void, StreamError>> write_all(SendStream& stream, ByteView bytes);
/// Reads until the peer finishes the stream.
Task<Result<Bytes, StreamError>> read_to_end(RecvStream& stream);

} // namespace platform::runtime
