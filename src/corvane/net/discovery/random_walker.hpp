#pragma once

#include "corvane/discovery/random_walk.hpp"
#include "corvane/net/discovery/backoff.hpp"
#include "corvane/net/discovery/discovery_messages.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/runtime/actor.hpp"
#include "platform/runtime/wake_signal.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

namespace corvane::net {

struct RandomWalkerArgs {
    core::VerifyingKey own_node_id;
    /// How likely a step starts the walk afresh, in [0, 1].
    double restart_probability;
    /// The walker's own generator; its walk, its back-off and its waits draw from copies.
    platform::crypto::SeededRandom random;
    /// The address book's store, which the walker reads directly.
    store::SqliteStore store;
    /// Shared with the manager: a wake ends every back-off being waited out.
    platform::runtime::WakeSignal reset;
    DiscoveryManagerMailbox manager;
};

/// Chooses, one step at a time, the node the manager runs its next discovery session with: a
/// random walk over the known nodes, started at a bootstrap node where there is one, moving on
/// to the nodes the last session learned of, paced by a back-off. Each step posts one node to
/// the manager, whose report on it is the next message; a step that finds none tries again
/// after `idle_retry`.
class RandomWalker {
public:
    /// The wait before a walk that found no node to go to tries again.
    static constexpr std::chrono::seconds idle_retry{2};
    /// How often a restart draws a bootstrap node again when it drew the own node; past it the
    /// step finds no node, as when the own node is the only bootstrap node.
    static constexpr int max_bootstrap_draws = 16;

    struct Start {};
    struct SessionEnded {
        /// How many of the received transport infos the address book took as newer.
        std::uint64_t new_transport_infos;
        DiscoveryResult result;
    };
    struct SessionFailed {
        /// The last successful result this walker received.
        std::optional<DiscoveryResult> previous;
    };
    using Message = std::variant<Start, SessionEnded, SessionFailed>;

    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<RandomWalker>;

    explicit RandomWalker(RandomWalkerArgs args);

    Task<Result> handle(Start start, Context& context);
    Task<Result> handle(SessionEnded ended, Context& context);
    Task<Result> handle(SessionFailed failed, Context& context);

private:
    /// Waits out the back-off; true when the reset signal cut it short.
    Task<bool> wait_out_backoff();
    /// Goes on from `learned`, the nodes of the last result, or starts afresh without one.
    Task<Result> step(const DiscoveryResult* learned, Context& context);
    /// The node a fresh walk starts at, if there is one.
    Task<platform::Result<std::optional<core::VerifyingKey>, store::SqliteError>> restart();

    core::VerifyingKey own_node_id_;
    store::SqliteStore store_;
    platform::runtime::WakeSignal reset_;
    DiscoveryManagerMailbox manager_;
    discovery::RandomWalk walk_;
    Backoff backoff_;
    platform::crypto::SeededRandom wait_random_;
};

} // namespace corvane::net
