/*
 * Defines the errors of this folder as small structs, each pairing a fixed name and message text
 * with the values that belong to it, and joins them in one error type.
 */
#pragma once

#include "platform/base/error.hpp"

#include <string>
#include <string_view>

namespace platform::dnssd {

namespace dnssd_error {
struct InvalidServiceName {
    static constexpr std::string_view name = "InvalidServiceName";
    // Each `{}` in a text has one data member to go with it, so the two must change together.
    static constexpr std::string_view text = "invalid DNS-SD service name \"{}\"";
    std::string service_name;
};
struct NoInterfaceWatch {
    static constexpr std::string_view name = "NoInterfaceWatch";
    static constexpr std::string_view text = "cannot watch the network interfaces";
};
struct NotAnnounceable {
    static constexpr std::string_view name = "NotAnnounceable";
    static constexpr std::string_view text =
        "cannot announce: more than {} addresses of a family, a port 0, or a relay or user data "
        "text that is too long or not UTF-8";
    std::size_t addresses_per_family;
};
} // namespace dnssd_error

// A further error struct has to be listed here to become part of this type.
class DnssdError : public ErrorOf<dnssd_error::InvalidServiceName, dnssd_error::NoInterfaceWatch,
                                  dnssd_error::NotAnnounceable> {
    using ErrorOf::ErrorOf;
};

} // namespace platform::dnssd
