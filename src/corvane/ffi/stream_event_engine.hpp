#pragma once

// How the engine's sources and stream events cross to the client. For the facade's own sources;
// a client sees only stream_event.hpp.

#include "corvane/ffi/stream_event.hpp"
#include "corvane/node/streams/stream_event.hpp"

namespace corvane_ffi {

/// Each field copied; node ids become new key objects.
Source facade_source(const corvane::node::streams::Source& source);
/// Each field copied; the error of a failed session becomes its `SyncError`.
StreamEvent facade_stream_event(const corvane::node::streams::StreamEvent& event);

} // namespace corvane_ffi
