/*
 * Brings up a node's network step by step, each step filling a member of one `Network` that later
 * steps read from. The address book goes to the endpoint, local discovery, peer discovery and
 * gossip; the endpoint goes to peer discovery, gossip and sync; sync also needs the gossip client.
 * The order of the steps follows from these dependencies, and moving one up would dereference an
 * empty optional or pass on an endpoint without its actor.
 */
#include "corvane/node/network.hpp"

#include "corvane/node/bootstrap.hpp"

namespace corvane::node {
namespace {

using platform::runtime::ActorSpawner;
using platform::runtime::Parent;

net::EndpointSettings endpoint_settings(const NetworkConfig& config, core::SigningKey key,
                                        net::AddressBook book) {
    return {{{config.relay_urls.begin(), config.relay_urls.end()}, std::nullopt},
            config.network_id,
            std::move(key),
            platform::addressing::SocketAddress{config.ipv4_address, config.ipv4_port},
            platform::addressing::SocketAddress{config.ipv6_address, config.ipv6_port},
            std::move(book)};
}

} // namespace

platform::runtime::Task<platform::Result<Network, NetworkError>>
Network::spawn(core::SigningKey key, store::SqliteStore store, NetworkConfig config) {
    // Owns all that has been started. An early return destroys its members in reverse order of
    // declaration, so a failed gossip start releases peer discovery first and the address book's
    // thread last.
    Network network(config.network_id);

    network.address_book_thread_ = std::make_unique<ActorSpawner>();
    auto book = co_await platform::runtime::spawn<net::AddressBookActor>(
        *network.address_book_thread_, Parent::none(), store);
    if (!book)
        co_return std::unexpected(
            network_error::AddressBook{net::address_book_error::ActorSpawn{book.error()}});
    network.address_book_.emplace(*std::move(book));

    // The addresses are moved out of this call's own copy of the configuration. Only an error of
    // the book ends the start: a `Skipped` node counts as success and the loop goes on.
    for (auto& [node_id, addresses] : config.bootstrap_nodes) {
        auto inserted =
            co_await insert_bootstrap_node(*network.address_book_, node_id, std::move(addresses));
        if (!inserted)
            co_return std::unexpected(network_error::AddressBook{inserted.error()});
    }

    // Copied before the key is moved into the endpoint's settings; the later actors are started
    // with this id.
    const auto node_id = key.verifying_key();
    network.endpoint_thread_ = std::make_unique<ActorSpawner>();
    auto endpoint = co_await platform::runtime::spawn<net::EndpointActor>(
        *network.endpoint_thread_, Parent::none(),
        endpoint_settings(config, std::move(key), *network.address_book_));
    if (!endpoint)
        co_return std::unexpected(
            network_error::Endpoint{net::endpoint_error::ActorSpawn{endpoint.error()}});
    // Awaited before `endpoint_` is passed to the actors below, so that they are given one that
    // has its actor.
    co_await network.endpoint_.set_actor(*std::move(endpoint));

    // When disabled, both the thread and the actor reference stay empty. Otherwise the flag below
    // is true for `Passive` and false for `Active`.
    if (config.mdns_mode != net::MdnsDiscoveryMode::Disabled) {
        network.mdns_thread_ = std::make_unique<ActorSpawner>();
        auto mdns = co_await platform::runtime::spawn<net::MdnsActor>(
            *network.mdns_thread_, Parent::none(),
            net::MdnsSettings{*network.address_book_,
                              config.mdns_mode == net::MdnsDiscoveryMode::Passive, node_id});
        if (!mdns)
            co_return std::unexpected(
                network_error::Mdns{platform::runtime::actor_cases::ActorSpawn{mdns.error()}});
        network.mdns_.emplace(*std::move(mdns));
    }

    network.discovery_thread_ = std::make_unique<ActorSpawner>();
    auto discovery = co_await platform::runtime::spawn<net::DiscoveryManager>(
        *network.discovery_thread_, Parent::none(),
        net::DiscoveryManagerArgs{config.discovery,
                                  platform::crypto::SeededRandom::from_secure_source(),
                                  *network.address_book_, network.endpoint_, node_id});
    if (!discovery)
        co_return std::unexpected(network_error::Discovery{
            platform::runtime::actor_cases::ActorSpawn{discovery.error()}});
    network.discovery_.emplace(*std::move(discovery));
    auto gossip = co_await net::spawn_gossip(net::GossipManagerArgs{
        config.gossip, *network.address_book_, network.endpoint_, node_id, config.network_id});
    if (!gossip)
        co_return std::unexpected(
            network_error::Gossip{platform::runtime::actor_cases::ActorSpawn{gossip.error()}});
    network.gossip_.emplace(*std::move(gossip));

    // The last use of `store`, so it is moved here, whereas the address book was given a copy.
    auto log_sync = co_await net::spawn_log_sync(std::move(store), network.endpoint_,
                                                 network.gossip_->client, node_id);
    if (!log_sync)
        co_return std::unexpected(
            network_error::LogSync{platform::runtime::actor_cases::ActorSpawn{log_sync.error()}});
    network.log_sync_.emplace(*std::move(log_sync));
    co_return network;
}

} // namespace corvane::node
