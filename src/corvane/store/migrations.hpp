#pragma once

#include <span>

#include "platform/sql/migrator.hpp"

namespace corvane::store {

/// The schema of the node's database, step by step, oldest first.
std::span<const platform::sql::Migration> migrations();

} // namespace corvane::store
