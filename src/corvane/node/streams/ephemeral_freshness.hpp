#pragma once

#include "corvane/core/timestamp.hpp"
#include "corvane/core/verifying_key.hpp"

#include <chrono>
#include <cstddef>
#include <map>

namespace corvane::node::streams {

/// Which received ephemeral messages are news: per author, only stamps after the newest one
/// accepted, and none older than the freshness window. A copy of an earlier message, replayed by
/// any peer of the overlay, verifies as well as the original; without this, a peer that left
/// would be kept online by its own old presence.
class EphemeralFreshness {
public:
    /// How far behind this node's clock a message may be stamped and still count; it leaves room
    /// for clocks that differ and for the overlay's delay.
    static constexpr std::chrono::seconds freshness_window{30};
    /// Authors remembered at most; past it the stalest are forgotten first.
    static constexpr std::size_t max_authors = 4096;

    /// Whether a message of `author` stamped `stamp` counts, at clock reading `now`; one that
    /// counts becomes the author's newest.
    bool accept(const core::VerifyingKey& author, const core::HybridTimestamp& stamp,
                core::Timestamp now);

private:
    bool stale(const core::HybridTimestamp& stamp, core::Timestamp now) const;
    void forget_stalest(core::Timestamp now);

    std::map<core::VerifyingKey, core::HybridTimestamp> newest_;
};

} // namespace corvane::node::streams
