#pragma once

// The opening handshake of a WebSocket connection, with no I/O: the client's upgrade request,
// the server's checks of it and its answers, and the client's check of the answer. The answers
// name no software and no version, which would tell an attacker which faults to try.

#include "platform/relay/websocket_errors.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::relay::websocket {

/// The largest head of an upgrade request or answer that either side reads.
constexpr std::size_t http_head_limit = 8 * 1024;

/// Whether `key` is the base64 form of 16 bytes, as a client's key must be.
bool is_websocket_key(std::string_view key);
/// A client's key: 16 bytes from the secure random source, in base64.
std::string new_websocket_key();
/// What the server's answer to `key` carries as proof that it speaks WebSocket.
std::string accept_value(std::string_view key);
/// Whether the comma-separated `list` holds `token`, in any case.
bool has_token(std::string_view list, std::string_view token);

/// The parts of an upgrade request that the server looks at.
struct UpgradeRequest {
    bool is_get = false;
    /// 10 for HTTP/1.0, 11 for HTTP/1.1.
    unsigned http_version = 0;
    bool has_host = false;
    std::string_view connection;
    std::string_view upgrade;
    std::string_view key;
    std::string_view websocket_version;
};

/// Why the server turns `request` down, if it does.
std::optional<WebSocketFault> check_upgrade_request(const UpgradeRequest& request);
/// The HTTP status of the answer to a request turned down for `fault`.
unsigned refusal_status(WebSocketFault fault);
/// A short answer with `status`, after which the server closes the connection.
std::string refusal_answer(unsigned status);
/// The answer that opens the WebSocket for the request with `key`.
std::string upgrade_answer(std::string_view key);

/// The client's request for `target` at `host` (with its port where the URL has one).
std::string upgrade_request(std::string_view host, std::string_view target, std::string_view key);

/// The parts of the server's answer that the client checks.
struct UpgradeAnswer {
    unsigned status = 0;
    std::string_view connection;
    std::string_view upgrade;
    std::string_view accept;
};

/// Why the client gives up on `answer` to its request with `key`, if it does.
std::optional<WebSocketFault> check_upgrade_answer(const UpgradeAnswer& answer,
                                                   std::string_view key);

} // namespace platform::relay::websocket
