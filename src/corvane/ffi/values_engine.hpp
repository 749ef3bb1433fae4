#pragma once

// The engine's values behind the facade's value objects, and the facade objects made of them.
// For the facade's own sources; a client sees only the objects' headers.

#include "corvane/core/hash.hpp"
#include "corvane/core/header.hpp"
#include "corvane/core/identifier.hpp"
#include "corvane/core/signing_key.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/ffi/cursor.hpp"
#include "corvane/ffi/hash.hpp"
#include "corvane/ffi/header.hpp"
#include "corvane/ffi/identifier.hpp"
#include "corvane/ffi/signing_key.hpp"
#include "corvane/ffi/verifying_key.hpp"
#include "corvane/store/cursor.hpp"

#include <memory>

namespace corvane_ffi {

struct Header::Engine {
    corvane::core::Header header;
};

struct Cursor::Engine {
    corvane::store::Cursor cursor;
};

// These never fail: each facade object was checked when it was made.
corvane::core::VerifyingKey engine_value(const VerifyingKey& key);
corvane::core::SigningKey engine_value(const SigningKey& key);
corvane::core::NetworkId engine_value(const NetworkId& network_id);
corvane::core::Topic engine_value(const Topic& topic);
corvane::core::Hash engine_value(const Hash& hash);

// New facade objects holding copies of engine values, which are valid by their types.
std::shared_ptr<Hash> facade_value(const corvane::core::Hash& hash);
std::shared_ptr<VerifyingKey> facade_value(const corvane::core::VerifyingKey& key);
std::shared_ptr<Topic> facade_value(const corvane::core::Topic& topic);
std::shared_ptr<Header> facade_value(const corvane::core::Header& header);
std::shared_ptr<Cursor> facade_value(const corvane::store::Cursor& cursor);

} // namespace corvane_ffi
