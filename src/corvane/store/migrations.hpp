#pragma once

#include "platform/sql/migrator.hpp"

#include <span>

namespace corvane::store {

/// The schema of the node's database, step by step, oldest first.
std::span<const platform::sql::Migration> migrations();

} // namespace corvane::store
