#pragma once

#include "platform/base/result.hpp"
#include "platform/url/ipv4.hpp"
#include "platform/url/ipv6.hpp"
#include "platform/url/parse_error.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform::url {

/// Special URLs have domains or IP addresses; other URLs have opaque hosts, percent-encoded but
/// otherwise as written, or IPv6 addresses. An empty host is that of "file:///" or "foo://".
enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

class Host {
public:
    static Host domain(std::string ascii) { return Host(HostKind::Domain, std::move(ascii)); }
    static Host opaque(std::string encoded) { return Host(HostKind::Opaque, std::move(encoded)); }
    static Host empty() { return Host(HostKind::Empty, ""); }
    static Host ipv4(Ipv4Address address);
    static Host ipv6(const Ipv6Address& address);

    HostKind kind() const { return kind_; }

    /// The host as a URL writes it: IPv4 dotted, IPv6 in brackets, the others as they are.
    const std::string& text() const { return text_; }

    std::optional<Ipv4Address> ipv4_address() const;
    std::optional<Ipv6Address> ipv6_address() const;

    bool operator==(const Host&) const = default;

private:
    Host(HostKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    HostKind kind_;
    std::string text_;
    std::variant<std::monostate, Ipv4Address, Ipv6Address> address_;
};

/// The standard's host parser. `is_opaque` is set for URLs of other than the special schemes.
Result<Host, ParseError> parse_host(std::string_view input, bool is_opaque);

} // namespace platform::url
