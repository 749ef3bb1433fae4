#pragma once

// The engine's side of the facade's node: what it holds, and how a start becomes one. For the
// facade's own sources; a client sees only node.hpp.

#include "corvane/ffi/node.hpp"
#include "corvane/node/node.hpp"

namespace corvane_ffi {

struct Node::Engine {
    corvane::node::Node node;
};

/// What a start of the engine's node comes to, as the facade gives it: a new facade node, or
/// `Spawn` with the engine's text.
Future<std::shared_ptr<Node>, SpawnError>::Outcome
started(platform::Result<corvane::node::Node, corvane::node::NodeStartError> start);

} // namespace corvane_ffi
