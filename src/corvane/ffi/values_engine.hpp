#pragma once

// The engine's values behind the facade's value objects. For the facade's own sources; a client
// sees only the objects' headers.

#include "corvane/core/identifier.hpp"
#include "corvane/core/signing_key.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/ffi/identifier.hpp"
#include "corvane/ffi/signing_key.hpp"
#include "corvane/ffi/verifying_key.hpp"

namespace corvane_ffi {

// These never fail: each facade object was checked when it was made.
corvane::core::VerifyingKey engine_value(const VerifyingKey& key);
corvane::core::SigningKey engine_value(const SigningKey& key);
corvane::core::NetworkId engine_value(const NetworkId& network_id);

} // namespace corvane_ffi
