#pragma once

#include "corvane/core/verifying_key.hpp"
#include "platform/crypto/seeded_random.hpp"

#include <optional>
#include <set>
#include <span>

namespace corvane::discovery {

/// Where a walk over the known nodes goes next: on to the nodes the last step learned of, now
/// and then back to the start. It holds the choice alone; the walker reads the address book
/// and runs the sessions. Every draw comes from its own generator, so a walk replays from its
/// seed.
class RandomWalk {
public:
    RandomWalk(core::VerifyingKey own_node_id, double restart_probability,
               platform::crypto::SeededRandom random)
        : own_node_id_(own_node_id), restart_probability_(restart_probability),
          random_(std::move(random)), visited_{own_node_id} {}

    /// Makes the learned nodes candidates, but those visited since the last restart.
    void add_candidates(std::span<const core::VerifyingKey> learned);
    /// Whether the next step starts afresh: when no candidate is left, and otherwise with the
    /// restart probability.
    bool should_restart();
    /// Starts afresh over every known node: all but the own one become candidates (those already
    /// candidates stay), and only the own node counts as visited.
    void restart(std::span<const core::VerifyingKey> known);
    /// A candidate, every one equally likely; none when there is none.
    std::optional<core::VerifyingKey> pick();
    /// The walk moves to `node`: it is visited, no longer a candidate.
    void visit(const core::VerifyingKey& node);

    const std::set<core::VerifyingKey>& candidates() const { return candidates_; }
    const std::set<core::VerifyingKey>& visited() const { return visited_; }

private:
    core::VerifyingKey own_node_id_;
    double restart_probability_;
    platform::crypto::SeededRandom random_;
    std::set<core::VerifyingKey> candidates_;
    std::set<core::VerifyingKey> visited_;
};

} // namespace corvane::discovery
