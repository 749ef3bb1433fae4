#pragma once

// The engine's side of the facade's builder: what it holds, and how its start takes it out. For
// the facade's own sources; a client sees only builder.hpp.

#include "corvane/ffi/builder.hpp"
#include "corvane/node/node_builder.hpp"

#include <optional>

namespace corvane_ffi {

struct NodeBuilder::Slot {
    /// Empty once handed over, for the rest of the object's life.
    std::optional<corvane::node::NodeBuilder> builder;
};

class BuilderHandOver {
public:
    /// Takes the engine's builder out for good, under the lock; later calls fail with
    /// `AlreadyConsumed`, also when the start then fails.
    static platform::Result<corvane::node::NodeBuilder, NodeBuilderError>
    take(NodeBuilder& builder);
};

} // namespace corvane_ffi
