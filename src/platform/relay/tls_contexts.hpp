#pragma once

// The TLS settings of the relay's two sides. Both take TLS 1.2 or later.

#include "platform/base/result.hpp"

#include <memory>
#include <optional>
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace platform::relay {

/// The server's: its certificate chain and private key, read from PEM files. The error is the
/// reason, for the caller's own error.
Result<std::shared_ptr<boost::asio::ssl::context>, std::string>
server_tls_context(const std::string& certificate_chain_file, const std::string& private_key_file);

/// The client's: it verifies servers against the system's trust store and, when given, the
/// certificates of a PEM file besides.
Result<std::shared_ptr<boost::asio::ssl::context>, std::string>
client_tls_context(const std::optional<std::string>& extra_trust_anchors_file);

} // namespace platform::relay
