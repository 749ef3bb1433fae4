/*
 * Builds and checks the HTTP heads that open a WebSocket, for both ends, from header values the
 * caller has already split out. A client sends upgrade_request with a key from new_websocket_key;
 * the server runs check_upgrade_request and replies with upgrade_answer, or with refusal_answer
 * for the status that refusal_status picks. The client must give check_upgrade_answer the same key
 * it sent, since both ends derive the accept value from it. No state is kept between calls.
 */
#include "platform/relay/websocket_handshake.hpp"

#include "platform/base/ascii.hpp"
#include "platform/base/bytes.hpp"
#include "platform/crypto/secure_random.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <openssl/evp.h>

namespace platform::relay::websocket {
namespace {

/// Appended to the client's key before hashing, so that only a server that knows WebSocket
/// answers with the right value.
constexpr std::string_view accept_suffix = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string base64(ByteView bytes) {
    // Each started group of 3 bytes becomes 4 characters: 16 bytes give 4 * (18 / 3) = 24, and 20
    // bytes give 4 * (22 / 3) = 28.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    // The output is NUL-terminated, so the string holds one byte more until it is cut.
    text.resize(text.size() + 1);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

bool equal_in_any_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // A non-blank character exists here, so the second search finds one too: for " 13" and a tab,
    // first is 1, last is 2 and the length is 2.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

// 22 digits, the last of them with its low four bits clear, and "==".
bool is_websocket_key(std::string_view key) {
    constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 16 bytes are 128 bits; 21 digits carry 126 of them, so the 22nd holds 2 bits followed by
    // four zeros. Its value can only be 0, 16, 32 or 48, which are these four digits.
    constexpr std::string_view last_digits = "AQgw";
    if (key.size() != 24 || !key.ends_with("=="))
        return false;
    const auto body = key.substr(0, 21);
    return body.find_first_not_of(digits) == std::string_view::npos &&
           last_digits.find(key[21]) != std::string_view::npos;
}

std::string new_websocket_key() {
    ByteArray<16> bytes;
    crypto::secure_random_fill(bytes);
    return base64(bytes);
}

std::string accept_value(std::string_view key) {
    const std::string hashed = std::string(key) + std::string(accept_suffix);
    ByteArray<20> digest;
    unsigned int size = 0;
    if (EVP_Digest(hashed.data(), hashed.size(), digest.data(), &size, EVP_sha1(), nullptr) != 1)
        return {}; // matches no answer, so that the handshake fails
    return base64(digest);
}

// Compares whole list items, so "keep-alive, Upgrade" holds "upgrade" while "upgrade-other" does
// not. Empty items are passed over for a non-empty token.
bool has_token(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (equal_in_any_case(trimmed(list.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

std::optional<WebSocketFault> check_upgrade_request(const UpgradeRequest& request) {
    // The first failed check decides the fault, and with it the status: a plain HTTP request also
    // lacks a key, but is answered as NoUpgrade with 426, not as BadKey with 400.
    if (!request.is_get || request.http_version < 11 || !has_token(request.connection, "upgrade") ||
        !has_token(request.upgrade, "websocket"))
        return WebSocketFault::NoUpgrade;
    if (!is_websocket_key(request.key))
        return WebSocketFault::BadKey;
    if (!request.has_host)
        return WebSocketFault::NoHost;
    if (trimmed(request.websocket_version) != "13")
        return WebSocketFault::BadVersion;
    return std::nullopt;
}

unsigned refusal_status(WebSocketFault fault) {
    return fault == WebSocketFault::NoUpgrade || fault == WebSocketFault::BadVersion ? 426 : 400;
}

std::string refusal_answer(unsigned status) {
    constexpr std::string_view body = "This server relays WebSocket connections only.\n";
    // A client that asks for another version learns the one spoken here.
    const bool upgrade_required = status == 426;
    return fmt::format("HTTP/1.1 {} {}\r\nContent-Type: text/plain\r\nUpgrade: websocket\r\n{}"
                       "Connection: close\r\nContent-Length: {}\r\n\r\n{}",
                       status, upgrade_required ? "Upgrade Required" : "Bad Request",
                       upgrade_required ? "Sec-WebSocket-Version: 13\r\n" : "", body.size(), body);
}

std::string upgrade_answer(std::string_view key) {
    return fmt::format("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                       "Connection: Upgrade\r\nSec-WebSocket-Accept: {}\r\n\r\n",
                       accept_value(key));
}

std::string upgrade_request(std::string_view host, std::string_view target, std::string_view key) {
    return fmt::format(
        "GET {} HTTP/1.1\r\nHost: {}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: {}\r\nSec-WebSocket-Version: 13\r\n\r\n",
        target, host, key);
}

std::optional<WebSocketFault> check_upgrade_answer(const UpgradeAnswer& answer,
                                                   std::string_view key) {
    // Any status but 101 ends the check here, so a refusal is reported as BadAnswerStatus and its
    // missing accept value is not looked at.
    if (answer.status != 101 || !has_token(answer.connection, "upgrade") ||
        !has_token(answer.upgrade, "websocket"))
        return WebSocketFault::BadAnswerStatus;
    if (trimmed(answer.accept) != accept_value(key))
        return WebSocketFault::BadAccept;
    return std::nullopt;
}

} // namespace platform::relay::websocket
