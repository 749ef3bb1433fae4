/*
 * Answers each getter from the one engine message it owns, turning the author and topic into
 * facade objects.
 */
#include "corvane/ffi/ephemeral_message.hpp"

#include "corvane/ffi/ephemeral_stream_engine.hpp"
#include "corvane/ffi/values_engine.hpp"

namespace corvane_ffi {

EphemeralMessage::EphemeralMessage(std::unique_ptr<const Engine> engine)
    : engine_(std::move(engine)) {}

EphemeralMessage::~EphemeralMessage() = default;

std::shared_ptr<VerifyingKey> EphemeralMessage::author() const {
    return facade_value(engine_->message.author);
}

platform::Bytes EphemeralMessage::body() const {
    // Returned by value, so the client's bytes are its own copy and outlive this message.
    return engine_->message.body;
}

std::uint64_t EphemeralMessage::timestamp() const {
    return engine_->message.timestamp.micros;
}

std::shared_ptr<Topic> EphemeralMessage::topic() const {
    return facade_value(engine_->message.topic);
}

} // namespace corvane_ffi
