#pragma once

// The engine's side of the facade's topic streams. For the facade's own sources; a client sees
// only topic_stream.hpp.

#include "corvane/ffi/callbacks.hpp"
#include "corvane/ffi/topic_stream.hpp"
#include "corvane/node/forge.hpp"
#include "corvane/node/streams/acked_stream_error.hpp"
#include "corvane/node/streams/topic_stream.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/base/result.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/oneshot.hpp"
#include "platform/runtime/task_handle.hpp"

#include <atomic>
#include <memory>
#include <vector>

namespace corvane_ffi {

/// A client's acknowledgement of an operation by its hash, for the stream's delivery task.
struct AckRequest {
    corvane::core::Hash hash;
    platform::runtime::OneshotSender<
        platform::Result<void, corvane::node::streams::AckedStreamError>>
        reply;
};

/// Requests that wait for the delivery task before a caller waits for room.
inline constexpr std::size_t ack_request_capacity = 16;

struct TopicStream::Engine {
    /// Shared with the delivery, which receives; this side publishes, through the node's forge.
    std::shared_ptr<corvane::node::streams::TopicStream> stream;
    corvane::node::Forge forge;
    platform::runtime::QueueSender<AckRequest> ack_requests;
    /// Set when the object goes, so that the delivery calls the client no more even before its
    /// cancellation reaches it.
    std::shared_ptr<std::atomic<bool>> released;
    /// Dropped first, so that the delivery is cancelled before anything it uses goes.
    std::vector<platform::runtime::TaskHandle> delivery;
};

/// Starts the delivery of `stream` to `callback` on the facade's thread and makes the object
/// that owns it, publishing with the node's `forge`. `store` is the node's, in which
/// acknowledgements by hash look operations up.
std::shared_ptr<TopicStream> start_topic_stream(corvane::node::streams::TopicStream stream,
                                                corvane::node::Forge forge,
                                                corvane::store::SqliteStore store,
                                                std::shared_ptr<TopicStreamCallback> callback);

} // namespace corvane_ffi
