// Any bytes as a stored cursor: decoding fails cleanly or gives a cursor whose encoding decodes
// to the same cursor.

#include "corvane/store/cursor.hpp"
#include "platform/base/invariant.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto cursor = corvane::store::Cursor::decode({data, size});
    if (!cursor)
        return 0;
    const auto again = corvane::store::Cursor::decode(cursor->encode());
    if (!again || !(*again == *cursor)) {
        platform::invariant_broken("a decoded cursor does not survive its own encoding");
    }
    return 0;
}
