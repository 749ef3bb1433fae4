/*
 * Reads single fields out of the engine header that this object owns and converts them to facade
 * values. Fields that the engine holds as optional are checked first: a missing signature or
 * payload hash throws, a missing backlink is an ordinary answer.
 */
#include "corvane/ffi/header.hpp"

#include "corvane/ffi/internal_failure.hpp"
#include "corvane/ffi/values_engine.hpp"

namespace corvane_ffi {

Header::Header(std::unique_ptr<const Engine> engine) : engine_(std::move(engine)) {}

Header::~Header() = default;

std::uint64_t Header::version() const {
    return engine_->header.version;
}

std::shared_ptr<VerifyingKey> Header::verifying_key() const {
    return facade_value(engine_->header.verifying_key);
}

std::shared_ptr<Signature> Header::signature() const {
    if (!engine_->header.signature)
        // Fixed text: callers rely on it.
        throw InternalFailure("signature always exists");
    return *Signature::from_bytes(engine_->header.signature->as_bytes());
}

std::uint64_t Header::payload_size() const {
    return engine_->header.payload_size;
}

std::shared_ptr<Hash> Header::payload_hash() const {
    if (!engine_->header.payload_hash)
        // Fixed text: callers rely on it.
        throw InternalFailure("payload hash always exists");
    return facade_value(*engine_->header.payload_hash);
}

std::uint64_t Header::timestamp() const {
    return engine_->header.timestamp;
}

std::uint64_t Header::seq_num() const {
    return engine_->header.seq_num;
}

std::optional<std::shared_ptr<Hash>> Header::backlink() const {
    // Absence is passed on as `nullopt` and not thrown, since the first operation of a log has
    // nothing before it.
    if (!engine_->header.backlink)
        return std::nullopt;
    return facade_value(*engine_->header.backlink);
}

std::shared_ptr<Hash> Header::log_id() const {
    // The log id is rebuilt as a `Hash` from its raw bytes; the result is dereferenced directly,
    // which relies on the id being exactly 32 bytes.
    return *Hash::from_bytes(engine_->header.extensions.log_id.as_bytes());
}

bool Header::prune_flag() const {
    return engine_->header.extensions.prune_flag;
}

std::shared_ptr<Hash> Header::hash() const {
    // Nothing is kept between calls, so a caller that needs the id repeatedly should hold on to
    // the result.
    return facade_value(engine_->header.compute_hash());
}

} // namespace corvane_ffi
