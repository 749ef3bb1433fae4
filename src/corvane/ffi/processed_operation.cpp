/*
 * Answers a client's questions about one delivered operation from the engine record, payload and
 * topic held since delivery. The getters convert these on each call and leave them unchanged;
 * acknowledging is the one call that does asynchronous work, through the handle stored beside the
 * record.
 */
#include "corvane/ffi/processed_operation.hpp"

#include "corvane/ffi/errors_engine.hpp"
#include "corvane/ffi/event_engine.hpp"
#include "corvane/ffi/future_engine.hpp"
#include "corvane/ffi/processed_operation_engine.hpp"
#include "corvane/ffi/values_engine.hpp"

#include <functional>

namespace corvane_ffi {

ProcessedOperation::ProcessedOperation(std::unique_ptr<const Engine> engine)
    : engine_(std::move(engine)) {}

// Defaulted here and not in the header, because destroying the `unique_ptr` needs the complete
// `Engine`, which clients never see.
ProcessedOperation::~ProcessedOperation() = default;

// `shared_from_this` needs an object already owned by a `shared_ptr`, otherwise it throws. The
// reference it gives keeps record and handle alive until the acknowledgement ends, even if the
// client lets go meanwhile.
Future<std::monostate, AckedError> ProcessedOperation::ack() {
    using Outcome = Future<std::monostate, AckedError>::Outcome;
    // The body gets the object as a parameter, so that its frame keeps its own reference.
    return future_of<std::monostate, AckedError>(std::bind_front(
        [](std::shared_ptr<ProcessedOperation> self) -> platform::runtime::Task<Outcome> {
            auto acked = co_await self->engine_->acked.ack(self->engine_->record);
            if (!acked)
                co_return acked_error(acked.error());
            co_return std::monostate{};
        },
        shared_from_this()));
}

std::shared_ptr<VerifyingKey> ProcessedOperation::author() const {
    return facade_value(engine_->record.operation().header.verifying_key);
}

std::shared_ptr<Hash> ProcessedOperation::id() const {
    return facade_value(engine_->record.operation().hash);
}

platform::Bytes ProcessedOperation::message() const {
    return engine_->message;
}

std::shared_ptr<Event> ProcessedOperation::processed() const {
    return facade_event(engine_->record);
}

std::uint64_t ProcessedOperation::timestamp() const {
    return engine_->record.operation().header.timestamp;
}

std::shared_ptr<Topic> ProcessedOperation::topic() const {
    return facade_value(engine_->topic);
}

} // namespace corvane_ffi
