/*
 * Engine and facade values are converted here, keys, hashes and topics by way of their bytes and
 * larger values by wrapping a copy. The parse results are dereferenced unchecked, which holds only
 * while both sides accept the same bytes.
 */
#include "corvane/ffi/values_engine.hpp"

namespace corvane_ffi {

corvane::core::Topic engine_value(const Topic& topic) {
    return *corvane::core::Topic::from_slice(topic.to_bytes());
}

corvane::core::Hash engine_value(const Hash& hash) {
    return *corvane::core::Hash::from_slice(hash.to_bytes());
}

std::shared_ptr<Hash> facade_value(const corvane::core::Hash& hash) {
    return *Hash::from_bytes(hash.as_bytes());
}

std::shared_ptr<VerifyingKey> facade_value(const corvane::core::VerifyingKey& key) {
    // An engine key is a point of the curve already, so the facade's check passes.
    return *VerifyingKey::from_bytes(key.as_bytes());
}

std::shared_ptr<Topic> facade_value(const corvane::core::Topic& topic) {
    return *Topic::from_bytes(topic.as_bytes());
}

std::shared_ptr<Header> facade_value(const corvane::core::Header& header) {
    // The engine header is copied whole into the facade's private `Engine` struct, so the facade
    // object does not depend on the lifetime of `header`.
    return std::make_shared<Header>(std::make_unique<const Header::Engine>(Header::Engine{header}));
}

std::shared_ptr<Cursor> facade_value(const corvane::store::Cursor& cursor) {
    return std::make_shared<Cursor>(std::make_unique<const Cursor::Engine>(Cursor::Engine{cursor}));
}

} // namespace corvane_ffi
