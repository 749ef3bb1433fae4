// Any bytes, as a terminal or a person typing could send them, cut into pieces at places the
// input chooses: decoding must end every time, never crash, and hold nothing once settled.

#include "platform/base/invariant.hpp"
#include "platform/terminal/input_decoder.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

using namespace platform::terminal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the length of the pieces.
    const std::size_t piece = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    InputDecoder decoder;
    std::size_t events = 0;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        decoder.push(bytes.substr(at, piece));
        while (auto event = decoder.next()) {
            ++events;
            if (const auto* key = std::get_if<KeyEvent>(&*event);
                key != nullptr && key->code == KeyCode::rune && key->rune > 0x10FFFF)
                platform::invariant_broken("a key beyond Unicode");
        }
    }
    decoder.settle();
    while (decoder.next())
        ++events;
    if (decoder.holding())
        platform::invariant_broken("bytes held after settling");
    if (events > bytes.size())
        platform::invariant_broken("more events than bytes");
    return 0;
}
