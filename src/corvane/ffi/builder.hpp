#pragma once

#include "corvane/ffi/flat_error.hpp"
#include "corvane/ffi/future.hpp"
#include "corvane/ffi/identifier.hpp"
#include "corvane/ffi/node.hpp"
#include "corvane/ffi/node_errors.hpp"
#include "corvane/ffi/relay_url.hpp"
#include "corvane/ffi/signing_key.hpp"
#include "corvane/ffi/verifying_key.hpp"
#include "platform/base/result.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace corvane_ffi {

/// Who acknowledges the operations a topic stream delivers: the client, with `ack` calls, or the
/// stream itself, just before each delivery.
enum class AckPolicy { Explicit, Automatic };

/// How a node takes part in discovery on its local network. The order is the facade's own; the
/// engine's differs, so values pass over by name.
enum class MdnsDiscoveryMode { Disabled, Passive, Active };

struct NodeBuilderErrorEnumeration {
    static constexpr std::string_view name = "NodeBuilderError";
    enum class Variant { AlreadyConsumed, MutexPoisoned, IpAddr };
    static constexpr std::array<std::string_view, 3> variant_names = {"AlreadyConsumed",
                                                                      "MutexPoisoned", "IpAddr"};
};
/// Why a builder call changed nothing.
using NodeBuilderError = FlatError<NodeBuilderErrorEnumeration>;

struct IpAddrErrorEnumeration {
    static constexpr std::string_view name = "IpAddrError";
    enum class Variant { ParseInvalidAddr };
    static constexpr std::array<std::string_view, 1> variant_names = {"ParseInvalidAddr"};
};
/// Part of the interface, returned by no call: an address that does not parse is a
/// `NodeBuilderError` of the variant `IpAddr`.
using IpAddrError = FlatError<IpAddrErrorEnumeration>;

/// Collects the settings of a node, one call at a time, from any thread. Each call changes the
/// engine's builder behind one lock; once `spawn` has taken the builder out, every call fails
/// with `AlreadyConsumed`, also when the start then failed.
class NodeBuilder : public std::enable_shared_from_this<NodeBuilder> {
public:
    using Changed = platform::Result<void, NodeBuilderError>;

    /// A builder with every setting at its default.
    static std::shared_ptr<NodeBuilder> make();
    ~NodeBuilder();
    NodeBuilder(const NodeBuilder&) = delete;
    NodeBuilder& operator=(const NodeBuilder&) = delete;

    /// `Automatic` by default.
    Changed ack_policy(AckPolicy ack_policy);
    /// Dotted decimal, at most 15 characters.
    Changed bind_ip_v4(std::string_view ip_address);
    /// The standard text form of an IPv6 address.
    Changed bind_ip_v6(std::string_view ip_address);
    Changed bind_port_v4(std::uint16_t port);
    Changed bind_port_v6(std::uint16_t port);
    /// Adds a node reached through `relay_url`; a node id given before keeps its first relay.
    Changed bootstrap(const VerifyingKey& node_id, const RelayUrl& relay_url);
    /// Not looked at here: a database that cannot be opened fails the start.
    Changed database_url(std::string_view url);
    Changed mdns_mode(MdnsDiscoveryMode mode);
    Changed network_id(const NetworkId& network_id);
    /// Adds a relay server; one given before stays once.
    Changed relay_url(const RelayUrl& url);
    Changed signing_key(const SigningKey& signing_key);

    /// Starts the node. Its first poll takes the settings out for good: a setter called before
    /// still counts, one called after fails.
    Future<std::shared_ptr<Node>, SpawnError> spawn();

private:
    NodeBuilder();

    friend class BuilderHandOver;
    /// What the lock guards: the engine's builder until it is handed over.
    struct Slot;

    /// Applies `change` to the engine's builder under the lock. A change that throws leaves the
    /// builder half-changed, so the lock counts as poisoned from then on.
    template <typename Change> Changed change(Change&& apply);

    std::mutex mutex_;
    bool poisoned_ = false;
    std::unique_ptr<Slot> slot_;
};

} // namespace corvane_ffi
