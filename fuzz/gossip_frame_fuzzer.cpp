// Decodes any bytes as the body of a gossip frame, under the limits a node with the default
// settings holds frames to: what decodes must encode to the same bytes, and must keep within
// those limits.

#include "platform/base/invariant.hpp"
#include "platform/overlay/frame_codec.hpp"

#include <algorithm>

using namespace platform;
using namespace platform::overlay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FrameLimits limits{
        .max_body = 4096 + gossip_header_size, .max_shuffle_peers = 8, .max_announcements = 256};
    const ByteView input(data, size);
    if (size >= length_prefix_size) {
        ByteArray<length_prefix_size> prefix;
        std::copy_n(data, prefix.size(), prefix.begin());
        if (const auto length = decode_length(prefix, limits); length && *length > limits.max_body)
            invariant_broken("a frame length past the limit was taken");
    }
    const auto frame = decode_body(input, limits);
    if (!frame)
        return 0;
    auto encoded = encode_frame(*frame);
    if (const auto* payload = encoded_payload(*frame))
        encoded.insert(encoded.end(), payload->begin(), payload->end());
    if (!std::equal(encoded.begin() + length_prefix_size, encoded.end(), input.begin(),
                    input.end()))
        invariant_broken("a decoded gossip frame encodes to other bytes");
    return 0;
}
