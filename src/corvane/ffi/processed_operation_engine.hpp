#pragma once

// The engine's side of a delivered operation. For the facade's own sources; a client sees only
// processed_operation.hpp.

#include "corvane/core/identifier.hpp"
#include "corvane/ffi/processed_operation.hpp"
#include "corvane/node/streams/acked_stream.hpp"
#include "corvane/stream/processors/processed_record.hpp"
#include "platform/base/bytes.hpp"

namespace corvane_ffi {

struct ProcessedOperation::Engine {
    corvane::stream::ProcessedRecord record;
    corvane::node::streams::AckedStream acked;
    platform::Bytes message;
    corvane::core::Topic topic;
};

} // namespace corvane_ffi
