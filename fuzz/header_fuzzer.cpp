// Any bytes as an operation header: decoding fails cleanly or gives a header whose encoding
// decodes to the same header and encodes to the same bytes again.

#include "corvane/core/header.hpp"
#include "platform/base/invariant.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto header = corvane::core::Header::deserialize({data, size});
    if (!header)
        return 0;
    const auto encoded = header->to_bytes();
    const auto again = corvane::core::Header::deserialize(encoded);
    if (!again || !(*again == *header)) {
        platform::invariant_broken("a decoded header does not survive its own encoding");
    }
    if (again->to_bytes() != encoded)
        platform::invariant_broken("header encoding is not stable");
    return 0;
}
