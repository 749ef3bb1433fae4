#pragma once

#include "corvane/core/signing_key.hpp"
#include "corvane/ffi/signing_key.hpp"

namespace corvane_ffi {

/// What a facade signing key holds: the engine's own key pair.
struct SigningKey::Pair {
    corvane::core::SigningKey key;
};

} // namespace corvane_ffi
