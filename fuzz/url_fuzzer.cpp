// Parses arbitrary text as a URL, and as a reference against a base when it holds a newline (the
// parser drops newlines, so nothing is lost by splitting there). Beyond not crashing, every URL
// parsed must serialise to a text that parses back to the same serialisation.

#include "platform/base/invariant.hpp"
#include "platform/url/url.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void check_round_trip(const platform::url::Url& url) {
    const auto again = platform::url::Url::parse(url.href());
    if (!again) {
        platform::invariant_broken("a URL's serialisation does not parse: " + url.href() + ": " +
                                   again.error().message());
    }
    if (again->href() != url.href()) {
        platform::invariant_broken("serialisation changed on re-parsing: " + url.href() +
                                   " became " + again->href());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto url = platform::url::Url::parse(text)) {
        check_round_trip(*url);
    }
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
        return 0;
    }
    const auto base = platform::url::Url::parse(text.substr(0, newline));
    if (!base) {
        return 0;
    }
    if (const auto url = platform::url::Url::parse(text.substr(newline + 1), &*base)) {
        check_round_trip(*url);
    }
    return 0;
}
