// Any bytes as a stored node record or as a transport information from a peer: decoding fails
// cleanly or gives a value whose encoding decodes to the same value.

#include "corvane/addrs/node_info.hpp"
#include "platform/base/invariant.hpp"

#include <cstddef>
#include <cstdint>

namespace {

template <typename T> void round_trip(platform::ByteView input) {
    platform::cbor::Reader reader(input);
    const auto value = platform::cbor::read<T>(reader);
    if (!value)
        return;
    platform::Bytes encoded;
    platform::cbor::Writer writer(encoded);
    platform::cbor::write(writer, *value);
    platform::cbor::Reader again_reader(encoded);
    const auto again = platform::cbor::read<T>(again_reader);
    if (!again || !(*again == *value)) {
        platform::invariant_broken("a decoded record does not survive its own encoding");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const platform::ByteView input(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        round_trip<corvane::addrs::NodeInfo>(input);
    } else {
        round_trip<corvane::addrs::TransportInfo>(input);
    }
    return 0;
}
