#pragma once

#include "platform/base/error.hpp"

#include <string>
#include <string_view>

namespace platform::relay {

namespace relay_error {
/// The TLS settings cannot be made, such as for a file that cannot be read.
struct Tls {
    static constexpr std::string_view name = "Tls";
    static constexpr std::string_view text = "cannot set up TLS: {}";
    std::string reason;
};
} // namespace relay_error

namespace relay_server_error {
struct Listen {
    static constexpr std::string_view name = "Listen";
    static constexpr std::string_view text = "cannot listen on {}: {}";
    std::string address;
    std::string reason;
};
} // namespace relay_server_error

/// Why a relay server could not start.
class RelayServerError : public ErrorOf<relay_server_error::Listen, relay_error::Tls> {
public:
    using ErrorOf::ErrorOf;
};

namespace relay_client_error {
struct UnsupportedScheme {
    static constexpr std::string_view name = "UnsupportedScheme";
    static constexpr std::string_view text = "relay URLs are http or https, not \"{}\"";
    std::string scheme;
};
} // namespace relay_client_error

/// Why a relay client could not start.
class RelayClientError : public ErrorOf<relay_client_error::UnsupportedScheme, relay_error::Tls> {
public:
    using ErrorOf::ErrorOf;
};

} // namespace platform::relay
