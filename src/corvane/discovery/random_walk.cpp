/*
 * Steers a walk with two ordered sets, candidates and visited nodes, and a seeded generator.
 */
#include "corvane/discovery/random_walk.hpp"

#include <iterator>

namespace corvane::discovery {

void RandomWalk::add_candidates(std::span<const core::VerifyingKey> learned) {
    for (const auto& node : learned) {
        if (!visited_.contains(node))
            candidates_.insert(node);
    }
}

bool RandomWalk::should_restart() {
    // With no candidates the `||` stops early and draws nothing; an extra draw would shift every
    // later one in a replay.
    return candidates_.empty() || random_.bernoulli(restart_probability_);
}

void RandomWalk::restart(std::span<const core::VerifyingKey> known) {
    for (const auto& node : known) {
        if (node != own_node_id_)
            candidates_.insert(node);
    }
    visited_ = {own_node_id_};
}

std::optional<core::VerifyingKey> RandomWalk::pick() {
    if (candidates_.empty())
        return std::nullopt;
    // The check above keeps `size() - 1` from wrapping around on an empty set.
    const auto index = random_.uniform(0, candidates_.size() - 1);
    return *std::next(candidates_.begin(), static_cast<std::ptrdiff_t>(index));
}

void RandomWalk::visit(const core::VerifyingKey& node) {
    visited_.insert(node);
    candidates_.erase(node);
}

} // namespace corvane::discovery
