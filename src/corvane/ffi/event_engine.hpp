#pragma once

// The engine's record behind the facade's `Event`. For the facade's own sources; a client sees
// only event.hpp.

#include "corvane/ffi/event.hpp"
#include "corvane/stream/processors/processed_record.hpp"

#include <memory>

namespace corvane_ffi {

struct Event::Engine {
    corvane::stream::ProcessedRecord record;
};

/// A new event holding a copy of `record`.
std::shared_ptr<Event> facade_event(const corvane::stream::ProcessedRecord& record);

} // namespace corvane_ffi
