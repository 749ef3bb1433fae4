#pragma once

#include "corvane/core/signing_key.hpp"
#include "corvane/net/address_book/address_book.hpp"
#include "corvane/net/discovery/discovery_manager.hpp"
#include "corvane/net/endpoint/endpoint_api.hpp"
#include "corvane/net/gossip/gossip_start.hpp"
#include "corvane/net/mdns/mdns_actor.hpp"
#include "corvane/net/sync/log_sync_start.hpp"
#include "corvane/node/network_config.hpp"
#include "corvane/node/network_error.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/runtime/loop.hpp"

#include <memory>
#include <optional>

namespace corvane::node {

/// The network actors of a node, each on a thread of its own. They run as long as the network
/// lives; releasing it stops them in the reverse order of their start, so that none outlives an
/// actor it sends to.
class Network {
public:
    /// Starts the actors one after the other, each waited for: the address book over `store`,
    /// then the bootstrap nodes entered into it one at a time, then the endpoint bound under
    /// `key`, then local-network discovery unless the configuration disables it, then peer
    /// discovery, then the gossip manager, then the sync manager. The first step that fails
    /// ends the start with its error; what was started until then is stopped.
    static platform::runtime::Task<platform::Result<Network, NetworkError>>
    spawn(core::SigningKey key, store::SqliteStore store, NetworkConfig config);

    const net::AddressBook& address_book() const { return *address_book_; }
    const net::EndpointApi& endpoint() const { return endpoint_; }
    /// Absent when local-network discovery is disabled.
    const std::optional<platform::runtime::ActorRef<net::MdnsActor>>& mdns() const { return mdns_; }
    const platform::runtime::ActorRef<net::DiscoveryManager>& discovery() const {
        return *discovery_;
    }
    const core::NetworkId& network_id() const { return network_id_; }
    const net::GossipClient& gossip() const { return gossip_->client; }
    const net::LogSyncClient& log_sync() const { return log_sync_->client; }

private:
    explicit Network(core::NetworkId network_id) : network_id_(network_id) {}

    core::NetworkId network_id_;
    std::unique_ptr<platform::runtime::ActorSpawner> address_book_thread_;
    std::optional<net::AddressBook> address_book_;
    std::unique_ptr<platform::runtime::ActorSpawner> endpoint_thread_;
    net::EndpointApi endpoint_;
    std::unique_ptr<platform::runtime::ActorSpawner> mdns_thread_;
    std::optional<platform::runtime::ActorRef<net::MdnsActor>> mdns_;
    std::unique_ptr<platform::runtime::ActorSpawner> discovery_thread_;
    std::optional<platform::runtime::ActorRef<net::DiscoveryManager>> discovery_;
    std::optional<net::GossipHandle> gossip_;
    std::optional<net::LogSyncHandle> log_sync_;
};

} // namespace corvane::node
