// Any bytes, read as a sequence of CBOR items, every way the reader offers: it must fail cleanly,
// never read past its input, and leave no leak.

#include "platform/base/invariant.hpp"
#include "platform/cbor/reader.hpp"

#include <cstddef>
#include <cstdint>

using platform::cbor::Reader;

namespace {

void read_all_items(platform::ByteView input) {
    Reader reader(input);
    while (reader.position() < input.size()) {
        const std::size_t before = reader.position();
        if (!reader.skip())
            return;
        // A successful skip must consume at least one byte, so an input of n bytes ends the loop
        // within n rounds; a skip that stood still would repeat forever.
        if (reader.position() <= before || reader.position() > input.size()) {
            platform::invariant_broken("skip moved the reader wrongly");
        }
    }
}

void read_one_way(platform::ByteView input, std::uint8_t way) {
    Reader reader(input);
    // The remainder picks the read: 7 gives 2 and so read_text, while 4 and 9 both reach the map
    // walk.
    switch (way % 5) {
    case 0:
        (void)reader.read_unsigned();
        break;
    case 1:
        (void)reader.read_byte_buffer();
        break;
    case 2:
        (void)reader.read_text();
        break;
    case 3:
        (void)reader.read_key();
        break;
    default: {
        auto map = reader.enter_map();
        if (!map)
            return;
        // A failed read stops the loop through `more`, the end of the map through `*more`.
        for (auto more = reader.next(*map); more && *more; more = reader.next(*map)) {
            if (!reader.read_key() || !reader.skip())
                return;
        }
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::ByteView input(data, size);
    read_all_items(input);
    // The first byte only picks the way, so a one-byte input gives that way an empty view.
    if (size > 0)
        read_one_way(input.subspan(1), data[0]);
    return 0;
}
