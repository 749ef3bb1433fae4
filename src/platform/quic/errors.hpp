/*
 * Defines three error classes for the connection layer: one for binding an endpoint, one for
 * starting a connection and one for a connection that ended or never came up. Each builds on
 * ErrorOf with a fixed list of plain structs, so the struct tells the cause and its fields carry
 * the details. The {} marks in a struct's text match its fields in number and order, so text and
 * fields must change together.
 */
#pragma once

// The errors of the connection layer, each step with its own type so that callers can tell
// where an attempt failed.

#include "platform/base/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::quic {

namespace bind_error {
struct Socket {
    static constexpr std::string_view name = "Socket";
    static constexpr std::string_view text = "cannot bind the UDP socket {}: {}";
    std::string address;
    std::string reason;
};
struct Tls {
    static constexpr std::string_view name = "Tls";
    static constexpr std::string_view text = "cannot set up TLS: {}";
    std::string reason;
};
} // namespace bind_error

/// Why an endpoint could not be bound.
class BindError : public ErrorOf<bind_error::Socket, bind_error::Tls> {
public:
    using ErrorOf::ErrorOf;
};

namespace connect_error {
struct EndpointClosed {
    static constexpr std::string_view name = "EndpointClosed";
    static constexpr std::string_view text = "the endpoint is closed";
};
struct NoAddress {
    static constexpr std::string_view name = "NoAddress";
    static constexpr std::string_view text = "no usable direct address for endpoint {}";
    // An owned string, so the error stays readable after whatever the id was taken from is gone.
    std::string endpoint_id;
};
struct Setup {
    static constexpr std::string_view name = "Setup";
    static constexpr std::string_view text = "cannot start the connection: {}";
    std::string reason;
};
} // namespace connect_error

/// Why a connection attempt could not be started.
class ConnectError : public ErrorOf<connect_error::EndpointClosed, connect_error::NoAddress,
                                    connect_error::Setup> {
public:
    using ErrorOf::ErrorOf;
};

namespace connection_error {
// QUIC error codes run up to 2^62 - 1, hence the 64-bit code. With code 7 and reason "bye" the
// text is meant to read "closed by the remote with code 7: bye".
struct ApplicationClosed {
    static constexpr std::string_view name = "ApplicationClosed";
    static constexpr std::string_view text = "closed by the remote with code {}: {}";
    std::uint64_t code;
    std::string reason;
};
struct LocallyClosed {
    static constexpr std::string_view name = "LocallyClosed";
    static constexpr std::string_view text = "the connection was closed locally";
};
struct TimedOut {
    static constexpr std::string_view name = "TimedOut";
    static constexpr std::string_view text = "the connection timed out";
};
struct HandshakeFailed {
    static constexpr std::string_view name = "HandshakeFailed";
    static constexpr std::string_view text = "the handshake failed: {}";
    std::string reason;
};
// Has the same fields as ApplicationClosed but stays a type of its own, because QUIC numbers
// transport and application errors separately: code 1 here and code 1 there are unrelated.
struct Transport {
    static constexpr std::string_view name = "Transport";
    static constexpr std::string_view text = "transport error {}: {}";
    std::uint64_t code;
    std::string reason;
};
// Shares its name and text with connect_error::EndpointClosed, so only the type tells a connection
// that ended from an attempt that never started.
struct EndpointClosed {
    static constexpr std::string_view name = "EndpointClosed";
    static constexpr std::string_view text = "the endpoint is closed";
};
} // namespace connection_error

/// Why a connection ended or never became established.
class ConnectionError
    : public ErrorOf<connection_error::ApplicationClosed, connection_error::LocallyClosed,
                     connection_error::TimedOut, connection_error::HandshakeFailed,
                     connection_error::Transport, connection_error::EndpointClosed> {
public:
    using ErrorOf::ErrorOf;
};

} // namespace platform::quic
