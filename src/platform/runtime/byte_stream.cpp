/*
 * Repeats single stream writes or reads until the whole buffer is sent or the peer finishes; the
 * first stream error ends either loop.
 */
#include "platform/runtime/byte_stream.hpp"

#include <array>

namespace platform::runtime {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Result<void, StreamError>> write_all(SendStream& stream, ByteView bytes) {
    while (!bytes.empty()) {
        auto written = co_await stream.write(bytes);
        if (!written)
            co_return std::unexpected(written.error());
        // Without this check, a stream that takes nothing would keep the loop spinning on the same
        // bytes.
        if (*written == 0)
            co_return std::unexpected(stream_error::Failed{"the stream accepts no more"});
        bytes = bytes.subspan(*written);
    }
    co_return Result<void, StreamError>{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Result<Bytes, StreamError>> read_to_end(RecvStream& stream) {
    Bytes all;
    std::array<Byte, 16384> buffer;
    for (;;) {
        auto got = co_await stream.read(buffer);
        if (!got)
            co_return std::unexpected(got.error());
        if (*got == 0)
            co_return all;
        // A read may fill only part of the buffer: when it returns 100, 100 bytes are appended,
        // not 16384.
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    }
}

} // namespace platform::runtime
