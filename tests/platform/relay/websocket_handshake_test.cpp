/*
 * Tests both halves of the WebSocket opening handshake without a socket. The server's half takes
 * the fields of a request and returns nothing or a fault, which is then mapped to an HTTP status;
 * the client's half holds an answer against the key that was sent. Both tables start from a valid
 * exchange and spoil one thing per row, so that a fault points to one cause.
 */
#include "platform/relay/websocket_handshake.hpp"

#include <gtest/gtest.h>
#include <set>

namespace platform::relay::websocket {
namespace {

// Together with the accept value expected below, the example pair of RFC 6455.
constexpr std::string_view example_key = "dGhlIHNhbXBsZSBub25jZQ==";

TEST(WebSocketHandshake, KeysAreFreshAndTheAcceptValueIsTheKnownOne) {
    EXPECT_EQ(accept_value(example_key), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    std::set<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        const auto key = new_websocket_key();
        EXPECT_TRUE(is_websocket_key(key)) << key;
        // A set drops repeats, so eight entries at the end mean eight different keys.
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 8u);
}

TEST(WebSocketHandshake, TheServerChecksTheRequest) {
    const UpgradeRequest good{.is_get = true,
                              .http_version = 11,
                              .has_host = true,
                              .connection = "keep-alive, Upgrade",
                              .upgrade = "WebSocket",
                              .key = example_key,
                              .websocket_version = "13"};
    struct Case {
        std::string_view name;
        UpgradeRequest request;
        std::optional<WebSocketFault> fault;
    };
    // Works on a copy, so good stays valid for the next row.
    const auto with = [&](auto change) {
        auto request = good;
        change(request);
        return request;
    };
    // "upgraded" contains the right word but is another option, so the options have to be compared
    // whole. The good row also shows that "WebSocket" may have capitals.
    const Case cases[] = {
        {"an upgrade among other connection options", good, std::nullopt},
        {"a POST", with([](auto& r) { r.is_get = false; }), WebSocketFault::NoUpgrade},
        {"HTTP/1.0", with([](auto& r) { r.http_version = 10; }), WebSocketFault::NoUpgrade},
        {"no upgrade in the connection options",
         with([](auto& r) { r.connection = "keep-alive, upgraded"; }), WebSocketFault::NoUpgrade},
        {"an upgrade to another protocol", with([](auto& r) { r.upgrade = "h2c"; }),
         WebSocketFault::NoUpgrade},
        {"a key of 15 bytes", with([](auto& r) { r.key = "dGhlIHNhbXBsZSBub25j"; }),
         WebSocketFault::BadKey},
        {"no host", with([](auto& r) { r.has_host = false; }), WebSocketFault::NoHost},
        {"version 8", with([](auto& r) { r.websocket_version = "8"; }), WebSocketFault::BadVersion},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_upgrade_request(c.request), c.fault) << c.name;
    EXPECT_EQ(refusal_status(WebSocketFault::NoUpgrade), 426u);
    EXPECT_EQ(refusal_status(WebSocketFault::BadVersion), 426u);
    EXPECT_EQ(refusal_status(WebSocketFault::BadKey), 400u);
    // The line breaks on both sides make sure of a whole header line.
    EXPECT_NE(refusal_answer(426).find("\r\nSec-WebSocket-Version: 13\r\n"), std::string::npos);
}

TEST(WebSocketHandshake, TheClientChecksTheAnswer) {
    const auto accept = accept_value(example_key);
    // Well formed but derived from another key, so a check of its form alone would let it pass.
    const auto other_accept = accept_value("dGhlIHNhbXBsZSBub25jZA==");
    struct Case {
        std::string_view name;
        UpgradeAnswer answer;
        std::optional<WebSocketFault> fault;
    };
    // Status 101 is not enough: with h2c as the protocol, the answer counts as no switch.
    const Case cases[] = {
        {"the switch", {101, "upgrade", "websocket", accept}, std::nullopt},
        {"no switch", {200, "upgrade", "websocket", accept}, WebSocketFault::BadAnswerStatus},
        {"a switch to another protocol",
         {101, "upgrade", "h2c", accept},
         WebSocketFault::BadAnswerStatus},
        {"the accept value of another key",
         {101, "Upgrade", "websocket", other_accept},
         WebSocketFault::BadAccept},
        {"no accept value", {101, "Upgrade", "websocket", ""}, WebSocketFault::BadAccept},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_upgrade_answer(c.answer, example_key), c.fault) << c.name;
}

} // namespace
} // namespace platform::relay::websocket
