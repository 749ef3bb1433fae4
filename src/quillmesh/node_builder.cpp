/*
 * Wraps node settings in closures that are applied to a builder later. The with_ functions only
 * capture their arguments, so a malformed id, peer key or relay URL shows up when build runs the
 * options in order. Each closure returns the failure text or nothing; build joins these texts,
 * spawns the node while the calling thread waits, and returns node and failures together.
 */
#include "quillmesh/node_builder.hpp"

#include "corvane/ffi/identifier.hpp"
#include "corvane/ffi/relay_url.hpp"
#include "corvane/ffi/verifying_key.hpp"
#include "quillmesh/facade_call.hpp"

namespace quillmesh::nodebuilder {
namespace {

/// The failure of a setter, if any.
std::optional<std::string> failure_of(const corvane_ffi::NodeBuilder::Changed& changed) {
    if (changed)
        return std::nullopt;
    return changed.error().display();
}

} // namespace

Option with_network_id(std::string hex) {
    return [hex = std::move(hex)](corvane_ffi::NodeBuilder& builder) -> std::optional<std::string> {
        auto network_id = corvane_ffi::NetworkId::from_hex(hex);
        if (!network_id)
            return network_id.error().display();
        // The first star opens the result, checked just above, and the second the pointer inside
        // it.
        return failure_of(builder.network_id(**network_id));
    };
}

Option with_database_url(std::string url) {
    return [url = std::move(url)](corvane_ffi::NodeBuilder& builder) {
        return failure_of(builder.database_url(url));
    };
}

Option with_signing_key(std::shared_ptr<corvane_ffi::SigningKey> key) {
    return [key = std::move(key)](corvane_ffi::NodeBuilder& builder) {
        return failure_of(builder.signing_key(*key));
    };
}

Option with_relay_url(std::string url) {
    return [url = std::move(url)](corvane_ffi::NodeBuilder& builder) -> std::optional<std::string> {
        auto relay_url = corvane_ffi::RelayUrl::from_str(url);
        if (!relay_url)
            return relay_url.error().display();
        return failure_of(builder.relay_url(**relay_url));
    };
}

Option with_bootstrap(std::string peer_hex, std::string relay_url) {
    return [peer_hex = std::move(peer_hex), relay_url = std::move(relay_url)](
               corvane_ffi::NodeBuilder& builder) -> std::optional<std::string> {
        auto peer = corvane_ffi::VerifyingKey::from_hex(peer_hex);
        if (!peer)
            return peer.error().display();
        auto relay = corvane_ffi::RelayUrl::from_str(relay_url);
        if (!relay)
            return relay.error().display();
        return failure_of(builder.bootstrap(**peer, **relay));
    };
}

Built build(const std::vector<Option>& options) {
    Built built;
    const auto join = [&built](const std::string& failure) {
        // Keeps the order of the failures: "a" followed by "b" gives "a", a line break and "b".
        built.error = built.error ? *built.error + "\n" + failure : failure;
    };
    auto builder = corvane_ffi::NodeBuilder::make();
    for (const auto& option : options)
        if (auto failure = option(*builder))
            join(*failure);
    // The spawn may succeed after an option has failed, so `node` and `error` can both be set. A
    // caller that looks at the node alone would run it without the setting that failed.
    auto spawned = wait_for(builder->spawn());
    builder.reset();
    if (spawned)
        built.node = std::move(*spawned);
    else
        join(spawned.error());
    return built;
}

} // namespace quillmesh::nodebuilder
