#pragma once

#include <expected>

namespace platform {

/// The outcome of an operation that can fail in the ordinary course of things. Programmer errors
/// are not results: they end the process through `invariant_broken`.
template <typename T, typename E> using Result = std::expected<T, E>;

} // namespace platform
