#pragma once

#include "corvane/core/signing_key.hpp"
#include "corvane/node/network.hpp"
#include "corvane/store/errors.hpp"
#include "corvane/store/sqlite_store.hpp"

#include <string>

namespace corvane::node {

namespace node_start_error {
struct Store {
    static constexpr std::string_view name = "Store";
    static constexpr std::string_view text = "{}";
    store::SqliteError inner;
};
struct Network {
    static constexpr std::string_view name = "Network";
    static constexpr std::string_view text = "{}";
    NetworkError inner;
};
} // namespace node_start_error

/// Why a node did not start: its store did not open, or its network did not start. Shows the
/// inner error's text alone.
class NodeStartError
    : public platform::ErrorOf<node_start_error::Store, node_start_error::Network> {
    using ErrorOf::ErrorOf;
};

/// A running node: its identity, its store and its network actors. It runs until it is
/// released; nothing stops it before.
class Node {
public:
    /// A node with every default: a fresh identity and a database in memory.
    static platform::runtime::Task<platform::Result<Node, NodeStartError>> spawn();

    /// Enters a node reached through `relay_url` into the running node's address book, as the
    /// start enters the configured ones: addresses that name another node are skipped, which is
    /// no failure.
    platform::runtime::Task<platform::Result<void, NetworkError>>
    insert_bootstrap(core::VerifyingKey node_id, std::string relay_url) const;

    const core::VerifyingKey& id() const { return id_; }
    const core::NetworkId& network_id() const { return network_.network_id(); }
    const Network& network() const { return network_; }
    const store::SqliteStore& store() const { return store_; }

private:
    friend class NodeBuilder;
    Node(core::VerifyingKey id, store::SqliteStore store, Network network)
        : id_(id), store_(std::move(store)), network_(std::move(network)) {}

    core::VerifyingKey id_;
    store::SqliteStore store_;
    Network network_;
};

} // namespace corvane::node
