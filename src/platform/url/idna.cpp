/*
 * Converts a domain to its ASCII form by one of two routes. Plain ASCII without an "xn--" label is
 * merely lower-cased; everything else goes through one shared ICU processor, whose errors are
 * filtered by ignored_errors. Both routes refuse an empty result and report failures as the same
 * error.
 */
#include "platform/url/idna.hpp"

#include "platform/base/ascii.hpp"
#include "platform/base/invariant.hpp"

#include <climits>
#include <cstdint>
#include <unicode/bytestream.h>
#include <unicode/idna.h>
#include <unicode/stringpiece.h>
#include <unicode/uidna.h>

namespace platform::url {
namespace {

const icu::IDNA& uts46() {
    // Made on first use, under the language's guard for static initialisation, and never deleted,
    // so references to it stay valid until the process ends.
    static const icu::IDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::IDNA* made = icu::IDNA::createUTS46Instance(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                UIDNA_NONTRANSITIONAL_TO_UNICODE,
            status);
        if (U_FAILURE(status) || made == nullptr) {
            invariant_broken("ICU could not create its UTS #46 processor");
        }
        return made;
    }();
    return *instance;
}

// Errors of the checks the URL standard turns off: DNS lengths (which also reports empty labels)
// and hyphen placement.
constexpr std::uint32_t ignored_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            return false;
        }
    }
    return true;
}

bool has_ace_label(std::string_view domain) {
    std::size_t start = 0;
    // A trailing dot makes start equal to the size, where substr still gives an empty label. In
    // "a.xn--b" the second pass starts at 2 and matches "xn--".
    while (start <= domain.size()) {
        const std::string_view label = domain.substr(start, 4);
        if (label.size() == 4 && (label[0] == 'x' || label[0] == 'X') &&
            (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-') {
            return true;
        }
        const std::size_t dot = domain.find('.', start);
        if (dot == std::string_view::npos) {
            return false;
        }
        start = dot + 1;
    }
    return false;
}

} // namespace

Result<std::string, ParseError> domain_to_ascii(std::string_view domain) {
    // For plain ASCII without Punycode labels the whole mapping comes down to lower case.
    if (is_ascii(domain) && !has_ace_label(domain)) {
        if (domain.empty()) {
            return std::unexpected(InvalidInternationalDomainName{});
        }
        return ascii_lowercase(domain);
    }
    // StringPiece takes a signed 32-bit length, which the cast below must not overflow.
    if (domain.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::unexpected(InvalidInternationalDomainName{});
    }
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    icu::IDNAInfo info;
    UErrorCode status = U_ZERO_ERROR;
    uts46().nameToASCII_UTF8(
        icu::StringPiece(domain.data(), static_cast<std::int32_t>(domain.size())), sink, info,
        status);
    // The status tells whether the call itself failed; errors in the domain are in info. The
    // output can be empty with no error left, since empty labels are ignored: a lone soft hyphen
    // maps to nothing.
    if (U_FAILURE(status) || (info.getErrors() & ~ignored_errors) != 0 || out.empty()) {
        return std::unexpected(InvalidInternationalDomainName{});
    }
    return out;
}

} // namespace platform::url
