#pragma once

#include "platform/base/error.hpp"

#include <string_view>

namespace platform::url {

// The ways the URL standard's parser can refuse a text. Every failure the standard names falls in
// one of these: a missing host is an empty host, a port that is not a number or is out of range is
// an invalid port, and so on.

struct RelativeUrlWithoutBase {
    static constexpr std::string_view name = "RelativeUrlWithoutBase";
    static constexpr std::string_view text = "relative URL without a base";
};
struct RelativeUrlWithCannotBeABaseBase {
    static constexpr std::string_view name = "RelativeUrlWithCannotBeABaseBase";
    static constexpr std::string_view text = "relative URL with a cannot-be-a-base base";
};
struct EmptyHost {
    static constexpr std::string_view name = "EmptyHost";
    static constexpr std::string_view text = "empty host";
};
struct InvalidInternationalDomainName {
    static constexpr std::string_view name = "InvalidInternationalDomainName";
    static constexpr std::string_view text = "invalid international domain name";
};
struct InvalidPortNumber {
    static constexpr std::string_view name = "InvalidPortNumber";
    static constexpr std::string_view text = "invalid port number";
};
struct InvalidIpv4Address {
    static constexpr std::string_view name = "InvalidIpv4Address";
    static constexpr std::string_view text = "invalid IPv4 address";
};
struct InvalidIpv6Address {
    static constexpr std::string_view name = "InvalidIpv6Address";
    static constexpr std::string_view text = "invalid IPv6 address";
};
struct InvalidDomainCharacter {
    static constexpr std::string_view name = "InvalidDomainCharacter";
    static constexpr std::string_view text = "invalid domain character";
};
struct UrlTooLong {
    static constexpr std::string_view name = "UrlTooLong";
    static constexpr std::string_view text = "URLs more than 4 GB are not supported";
};

class ParseError
    : public platform::ErrorOf<RelativeUrlWithoutBase, RelativeUrlWithCannotBeABaseBase, EmptyHost,
                               InvalidInternationalDomainName, InvalidPortNumber,
                               InvalidIpv4Address, InvalidIpv6Address, InvalidDomainCharacter,
                               UrlTooLong> {
    using ErrorOf::ErrorOf;
};

} // namespace platform::url
