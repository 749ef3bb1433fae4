/*
 * Answers queries about one processed operation from the engine record that the event owns, which
 * `facade_event` copies in when it makes the event.
 */
#include "corvane/ffi/event.hpp"

#include "corvane/ffi/event_engine.hpp"
#include "corvane/ffi/values_engine.hpp"

namespace corvane_ffi {

Event::Event(std::unique_ptr<const Engine> engine) : engine_(std::move(engine)) {}

Event::~Event() = default;

std::optional<platform::Bytes> Event::body() const {
    return engine_->record.operation().body;
}

std::shared_ptr<Header> Event::header() const {
    return facade_value(engine_->record.operation().header);
}

bool Event::is_completed() const {
    return engine_->record.is_completed();
}

bool Event::is_failed() const {
    return engine_->record.is_failed();
}

std::shared_ptr<Event> facade_event(const corvane::stream::ProcessedRecord& record) {
    return std::make_shared<Event>(std::make_unique<const Event::Engine>(Event::Engine{record}));
}

} // namespace corvane_ffi
