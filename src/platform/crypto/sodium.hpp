#pragma once

namespace platform::crypto {

/// Makes sure the cryptography library is initialised; cheap after the first call. Every entry
/// point of this folder calls it, so callers never have to.
void ensure_sodium();

} // namespace platform::crypto
