#pragma once

// The command line of the relay server program:
//
//   corvane-relay -listen ADDR:PORT [-cert-file FILE -key-file FILE]
//
// ADDR is an IPv4 address or an IPv6 address in brackets; PORT 0 lets the system pick one.

#include "platform/base/result.hpp"
#include "platform/relay/relay_server.hpp"

#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane_relay {

struct RelayOptions {
    boost::asio::ip::address listen_address;
    std::uint16_t listen_port = 0;
    std::optional<platform::relay::RelayTlsFiles> tls;
};

/// The options, or what is wrong with the command line.
platform::Result<RelayOptions, std::string> parse_options(int argc, char** argv);

extern const char* const usage;

} // namespace corvane_relay
