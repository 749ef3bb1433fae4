#pragma once

#include <cstdint>

namespace quillmesh {

/// A key drawn uniformly from 1 to `count`, every key of a table keyed so, its highest included.
/// Any thread.
std::int64_t random_key(std::int64_t count);

} // namespace quillmesh
