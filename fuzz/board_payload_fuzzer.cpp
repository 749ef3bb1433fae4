// Decodes arbitrary bytes as the two bodies a peer sends a board, a drawn cell and a presence
// message. Beyond not crashing, whatever decodes must encode to a body that decodes to the same
// fields.

#include "platform/base/invariant.hpp"
#include "quillmesh/payloads.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::ByteView body(data, size);
    if (const auto cursor = quillmesh::decode_cursor(body)) {
        const auto again = quillmesh::decode_cursor(platform::as_bytes(encode_cursor(*cursor)));
        if (!again || *again != *cursor)
            platform::invariant_broken("a decoded cell does not survive its encoding");
    }
    if (const auto presence = quillmesh::decode_presence(body)) {
        const auto again =
            quillmesh::decode_presence(platform::as_bytes(encode_presence(*presence)));
        if (!again || *again != *presence)
            platform::invariant_broken("a decoded presence does not survive its encoding");
    }
    return 0;
}
