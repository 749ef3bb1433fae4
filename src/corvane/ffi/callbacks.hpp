#pragma once

#include "corvane/ffi/ephemeral_message.hpp"
#include "corvane/ffi/processed_operation.hpp"
#include "corvane/ffi/stream_event.hpp"
#include "corvane/ffi/topic_stream_errors.hpp"

#include <memory>

namespace corvane_ffi {

/// What a client implements to receive a topic stream. The stream's delivery task calls it on
/// the facade's thread, one call at a time, and waits until each returns: a slow call holds up
/// every stream. A call that throws stops its stream's deliveries; other streams and the node go
/// on. From inside a call, the facade's asynchronous calls fail at once, since they would wait
/// for the very thread the call holds.
class TopicStreamCallback {
public:
    virtual ~TopicStreamCallback() = default;

    /// Sync, import and replay progress.
    virtual void on_event(StreamEvent event) = 0;
    /// An item the stream could not deliver; the stream goes on with the next.
    virtual void on_error(StreamError error) = 0;
    /// One operation of the topic, where it came from, and a handle to acknowledge it with.
    virtual void on_operation(std::shared_ptr<ProcessedOperation> processed, Source source) = 0;
};

/// What a client implements to receive the ephemeral messages of a topic, called as
/// `TopicStreamCallback` is. A call that throws stops the stream's receiving.
class EphemeralStreamCallback {
public:
    virtual ~EphemeralStreamCallback() = default;

    /// One verified message of another node.
    virtual void on_message(std::shared_ptr<EphemeralMessage> message) = 0;
};

} // namespace corvane_ffi
