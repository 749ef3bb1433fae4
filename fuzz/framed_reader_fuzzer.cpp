// Any bytes, cut into pieces of sizes the input chooses, as a sync stream: the framed reader
// ends cleanly, and every message it hands out reads back the same from its own encoding.

#include "corvane/sync/protocols/framed_reader.hpp"
#include "corvane/sync/protocols/topic_log_sync_message.hpp"
#include "platform/base/invariant.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"
#include "support/byte_pipe.hpp"

#include <cstddef>
#include <cstdint>

namespace {

using corvane::sync::CborFrameCodec;
using corvane::sync::FramedReader;
using corvane::sync::TopicLogSyncMessage;
using platform::runtime::Task;

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<void> feed(platform::runtime::SendStream& stream, platform::ByteView input) {
    // The first byte sets the piece size from 1 to 64: 0 gives 1, 63 gives 64 and 64 gives 1
    // again. Empty input has no byte to read, so it takes 1 and skips the loop.
    const std::size_t piece = input.empty() ? 1 : input[0] % 64 + 1;
    for (std::size_t at = input.empty() ? 0 : 1; at < input.size();) {
        auto wrote = co_await stream.write(input.subspan(at, std::min(piece, input.size() - at)));
        if (!wrote || *wrote == 0)
            co_return;
        // A write may take less than it was offered, so the next piece starts after what was
        // really taken.
        at += *wrote;
    }
    (void)co_await stream.finish();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<void> drain(FramedReader<TopicLogSyncMessage>& reader, bool& ended) {
    for (;;) {
        auto next = co_await reader.next();
        if (!next || !*next)
            break;
        platform::Bytes encoded;
        CborFrameCodec<TopicLogSyncMessage>::encode(**next, encoded);
        auto again = CborFrameCodec<TopicLogSyncMessage>::decode(encoded);
        // Messages are compared, not bytes, so input encoded differently from the encoder's own
        // form still passes.
        if (!again || !(*again == **next)) {
            platform::invariant_broken("a framed message does not survive its own encoding");
        }
    }
    // Whether a fault or the end of the stream broke the loop, one more call must succeed and hold
    // no message.
    auto after = co_await reader.next();
    if (!after || *after)
        platform::invariant_broken("a framed reader goes on after its end");
    ended = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::runtime::EventLoop loop;
    auto [send, recv] = test_support::make_byte_pipe(128);
    FramedReader<TopicLogSyncMessage> reader(*recv);
    bool ended = false;
    // Both tasks refer to locals declared above, which are destroyed after the handles.
    auto writing = platform::runtime::TaskHandle::spawn(loop.executor(), feed(*send, {data, size}));
    auto reading = platform::runtime::TaskHandle::spawn(loop.executor(), drain(reader, ended));
    while (loop.run_ready() > 0) {
    }
    // With no work left ready, an unset flag means `drain` is still suspended in a read.
    if (!ended)
        platform::invariant_broken("the framed reader hangs on a finished stream");
    return 0;
}
