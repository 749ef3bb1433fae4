// One message of the discovery exchange: decoding fails cleanly or gives a message that reads
// back the same from its own encoding.

#include "corvane/discovery/psi_message.hpp"
#include "corvane/sync/protocols/cbor_frame_codec.hpp"
#include "platform/base/invariant.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Codec = corvane::sync::CborFrameCodec<corvane::discovery::PsiHashMessage>;
    auto message = Codec::decode(platform::ByteView(data, size));
    if (!message)
        return 0;
    platform::Bytes encoded;
    Codec::encode(*message, encoded);
    auto again = Codec::decode(encoded);
    if (!again || !(*again == *message))
        platform::invariant_broken("a discovery message does not survive its own encoding");
    return 0;
}
