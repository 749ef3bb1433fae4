#pragma once

// The errors of the network code. A variant that wraps an inner error shows the inner error's
// text alone: a user reads the innermost cause, however many layers passed it on.

#include "corvane/core/verifying_key.hpp"
#include "corvane/net/address_book/address_book_error.hpp"
#include "platform/base/error.hpp"
#include "platform/quic/alpn.hpp"
#include "platform/runtime/actor_errors.hpp"

#include <string>
#include <string_view>

namespace corvane::net {

/// The steps of the connection layer whose failure a connection actor reports.
namespace connection_layer_step {
inline constexpr std::string_view connect = "Connect";
inline constexpr std::string_view connect_with_opts = "ConnectWithOpts";
inline constexpr std::string_view connecting = "Connecting";
inline constexpr std::string_view connection = "Connection";
inline constexpr std::string_view alpn = "Alpn";
inline constexpr std::string_view accept = "Accept";
} // namespace connection_layer_step

namespace connection_actor_error {
struct ConnectionLayer {
    static constexpr std::string_view name = "ConnectionLayer";
    static constexpr std::string_view text = "{}";
    std::string reason;    // the connection layer's own text
    std::string_view step; // one of connection_layer_step
};
struct InvalidAlpnHandshake {
    static constexpr std::string_view name = "InvalidAlpnHandshake";
    static constexpr std::string_view text = "remote node tried to connect with unknown alpn";
    platform::quic::Alpn offered;
};
struct ConnectionAttemptFailed {
    static constexpr std::string_view name = "ConnectionAttemptFailed";
    static constexpr std::string_view text = "{}";
    std::string reason;
};
} // namespace connection_actor_error

class ConnectionActorError
    : public platform::ErrorOf<connection_actor_error::ConnectionLayer,
                               connection_actor_error::InvalidAlpnHandshake,
                               connection_actor_error::ConnectionAttemptFailed> {
    using ErrorOf::ErrorOf;
};

/// The case of an error type that passes an address-book failure on unchanged.
struct AddressBookFailure {
    static constexpr std::string_view name = "AddressBook";
    static constexpr std::string_view text = "{}";
    AddressBookError inner;
};

namespace connect_error {
using AddressBook = AddressBookFailure;
struct TransportInfoMissing {
    static constexpr std::string_view name = "TransportInfoMissing";
    static constexpr std::string_view text =
        "the address book holds no address of the connection layer for node {}";
    core::VerifyingKey node_id;
};
struct Connection {
    static constexpr std::string_view name = "Connection";
    static constexpr std::string_view text = "{}";
    ConnectionActorError inner;
};
} // namespace connect_error

/// Why connecting to a node by its id failed.
class ConnectError
    : public platform::ErrorOf<connect_error::AddressBook, connect_error::TransportInfoMissing,
                               connect_error::Connection> {
    using ErrorOf::ErrorOf;
};

namespace endpoint_error {
struct Connect {
    static constexpr std::string_view name = "Connect";
    static constexpr std::string_view text = "{}";
    ConnectError inner;
};
using platform::runtime::actor_cases::ActorRpc;
using platform::runtime::actor_cases::ActorSpawn;
} // namespace endpoint_error

/// The failures of the endpoint's calls.
class EndpointError : public platform::ErrorOf<endpoint_error::Connect, endpoint_error::ActorSpawn,
                                               endpoint_error::ActorRpc> {
    using ErrorOf::ErrorOf;
};

namespace sync_manager_error {
using platform::runtime::actor_cases::ActorRpc;
using platform::runtime::actor_cases::ActorSpawn;
using AddressBook = AddressBookFailure;
} // namespace sync_manager_error

/// The failures of the sync manager's calls.
class SyncManagerError
    : public platform::ErrorOf<sync_manager_error::ActorSpawn, sync_manager_error::ActorRpc,
                               sync_manager_error::AddressBook> {
    using ErrorOf::ErrorOf;
};

/// The short forms of values in diagnostic fields: ten characters of the text, of the hex, or
/// the hex of the first five bytes.
std::string short_display(std::string_view text);
std::string short_hex(platform::ByteView bytes);
std::string short_key(const core::VerifyingKey& key);

} // namespace corvane::net
