// One sync message of the kind the first byte names (topic handshake, log sync, topic log sync)
// from the bytes after it: decoding fails cleanly or gives a message that reads back the same
// from its own encoding.

#include "corvane/sync/protocols/cbor_frame_codec.hpp"
#include "corvane/sync/protocols/log_sync_message.hpp"
#include "corvane/sync/protocols/topic_handshake_message.hpp"
#include "corvane/sync/protocols/topic_log_sync_message.hpp"
#include "platform/base/invariant.hpp"

#include <cstddef>
#include <cstdint>

namespace {

template <typename Message> void round_trip(platform::ByteView item) {
    using Codec = corvane::sync::CborFrameCodec<Message>;
    auto message = Codec::decode(item);
    if (!message)
        return;
    platform::Bytes encoded;
    Codec::encode(*message, encoded);
    auto again = Codec::decode(encoded);
    if (!again || !(*again == *message))
        platform::invariant_broken("a sync message does not survive its own encoding");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const platform::ByteView item(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        round_trip<corvane::sync::TopicHandshakeMessage>(item);
        break;
    case 1:
        round_trip<corvane::sync::LogSyncMessage>(item);
        break;
    default:
        round_trip<corvane::sync::TopicLogSyncMessage>(item);
        break;
    }
    return 0;
}
