/*
 * Turns host text into a Host that holds its written form and, for an address, the numeric value
 * as well. parse_host tries a bracketed IPv6 address first, then splits on is_opaque: opaque text
 * is checked and encoded, while a domain is decoded, mapped to ASCII, checked and possibly read as
 * IPv4. The first failure is returned and no Host is made.
 */
#include "platform/url/host.hpp"

#include "platform/url/idna.hpp"
#include "platform/url/percent_encoding.hpp"
#include "platform/url/utf8.hpp"

namespace platform::url {
namespace {

bool is_forbidden_host_code_point(char c) {
    switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// A "%" counts here because decoding has already happened: "%2541" arrives as "%41" and is
// refused. An opaque host is checked without this addition, so its escapes stay.
bool is_forbidden_domain_code_point(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return is_forbidden_host_code_point(c) || byte < 0x20 || c == '%' || byte == 0x7F;
}

bool contains_any(std::string_view text, bool (*predicate)(char)) {
    for (const char c : text) {
        if (predicate(c)) {
            return true;
        }
    }
    return false;
}

Result<Host, ParseError> parse_opaque_host(std::string_view input) {
    if (contains_any(input, is_forbidden_host_code_point)) {
        return std::unexpected(InvalidDomainCharacter{});
    }
    if (input.empty()) {
        return Host::empty();
    }
    return Host::opaque(percent_encode(input, EncodeSet::C0Control));
}

Result<Host, ParseError> parse_domain(std::string_view input) {
    // Decoding can yield arbitrary bytes, so they are made well-formed before domain_to_ascii,
    // which requires UTF-8.
    const std::string domain = well_formed_utf8(percent_decode(input));
    auto ascii = domain_to_ascii(domain);
    if (!ascii) {
        return std::unexpected(ascii.error());
    }
    // Checked after decoding and mapping, either of which can bring in a delimiter: "a%2Fb" is
    // "a/b" by now.
    if (contains_any(*ascii, is_forbidden_domain_code_point)) {
        return std::unexpected(InvalidDomainCharacter{});
    }
    if (ends_in_number(*ascii)) {
        const auto address = parse_ipv4(*ascii);
        if (!address) {
            return std::unexpected(address.error());
        }
        return Host::ipv4(*address);
    }
    return Host::domain(std::move(*ascii));
}

} // namespace

Host Host::ipv4(Ipv4Address address) {
    Host host(HostKind::Ipv4, serialise_ipv4(address));
    host.address_ = address;
    return host;
}

Host Host::ipv6(const Ipv6Address& address) {
    Host host(HostKind::Ipv6, "[" + serialise_ipv6(address) + "]");
    host.address_ = address;
    return host;
}

std::optional<Ipv4Address> Host::ipv4_address() const {
    const auto* address = std::get_if<Ipv4Address>(&address_);
    return address ? std::optional(*address) : std::nullopt;
}

std::optional<Ipv6Address> Host::ipv6_address() const {
    const auto* address = std::get_if<Ipv6Address>(&address_);
    return address ? std::optional(*address) : std::nullopt;
}

Result<Host, ParseError> parse_host(std::string_view input, bool is_opaque) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2) {
            return std::unexpected(InvalidIpv6Address{});
        }
        // "[]" passes an empty text on, which parse_ipv6 refuses.
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return std::unexpected(address.error());
        }
        return Host::ipv6(*address);
    }
    if (is_opaque) {
        return parse_opaque_host(input);
    }
    return parse_domain(input);
}

} // namespace platform::url
