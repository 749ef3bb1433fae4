/*
 * Formats an address with its port, putting IPv6 in brackets because its own colons would
 * otherwise run into the one before the port.
 */
#include "platform/addressing/socket_address.hpp"

#include <fmt/format.h>

namespace platform::addressing {

std::string SocketAddress::to_string() const {
    if (ip.is_v6())
        return fmt::format("[{}]:{}", ip.to_string(), port);
    return fmt::format("{}:{}", ip.to_string(), port);
}

} // namespace platform::addressing
