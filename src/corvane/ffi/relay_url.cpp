/*
 * Checks a relay address with the platform's URL parser and keeps only its normalised text.
 */
#include "corvane/ffi/relay_url.hpp"

#include "platform/url/url.hpp"

namespace corvane_ffi {

platform::Result<std::shared_ptr<RelayUrl>, RelayUrlParseError>
RelayUrl::from_str(std::string_view value) {
    auto url = platform::url::Url::parse(value);
    if (!url)
        return std::unexpected(RelayUrlParseError{RelayUrlParseError::Variant::Invalid,
                                                  "invalid relay URL: " + url.error().message()});
    // `new` instead of `make_shared`, which could not reach the private constructor.
    return std::shared_ptr<RelayUrl>(new RelayUrl(url->href()));
}

} // namespace corvane_ffi
