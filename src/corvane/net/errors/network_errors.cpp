/*
 * Shortens values for diagnostic fields to ten characters; a text shorter than that breaks an
 * invariant in `short_display`.
 */
#include "corvane/net/errors/network_errors.hpp"

#include "platform/base/hex.hpp"
#include "platform/base/invariant.hpp"

namespace corvane::net {

std::string short_display(std::string_view text) {
    if (text.size() < 10)
        platform::invariant_broken("a short form needs ten characters");
    return std::string(text.substr(0, 10));
}

std::string short_hex(platform::ByteView bytes) {
    // Needs at least five bytes, since each gives two hex digits.
    return short_display(platform::to_hex(bytes));
}

std::string short_key(const core::VerifyingKey& key) {
    return platform::to_hex(platform::ByteView(key.as_bytes()).first(5));
}

} // namespace corvane::net
