// Decodes any bytes as a relay frame: what decodes must encode to the same bytes. The same bytes
// go to the address-probe reader and to the server's answer, whose answer must read back as
// the address it was made for.

#include "platform/base/invariant.hpp"
#include "platform/relay/address_probe.hpp"
#include "platform/relay/relay_frame.hpp"

#include <algorithm>

using namespace platform;
using namespace platform::relay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteView input(data, size);
    if (const auto frame = decode_frame(input)) {
        const auto encoded = encode_frame(*frame);
        if (!std::equal(encoded.begin(), encoded.end(), input.begin(), input.end()))
            invariant_broken("a decoded relay frame encodes to other bytes");
    }

    // The transaction id a probe message carries, so that the reader gets past its check.
    ProbeTransaction id{};
    if (size >= 20)
        std::copy_n(data + 8, id.size(), id.begin());
    static_cast<void>(is_address_probe_message(input));
    static_cast<void>(read_address_answer(input, id));
    const boost::asio::ip::udp::endpoint from(boost::asio::ip::make_address("2001:db8::7"), 4242);
    if (const auto answer = answer_address_request(input, from)) {
        if (answer->size() > size || read_address_answer(*answer, id) != from)
            invariant_broken("a probe answer is longer than its request or names another address");
    }
    return 0;
}
