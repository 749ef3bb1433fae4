#pragma once

// The delivery of one topic stream to its client. For the facade's own sources.

#include "corvane/ffi/callback_proxies.hpp"
#include "corvane/ffi/topic_stream_engine.hpp"
#include "corvane/node/streams/stream_item.hpp"
#include "corvane/node/streams/topic_stream.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/task.hpp"

#include <atomic>
#include <memory>

namespace corvane_ffi {

/// What the delivery task works with besides its two queues.
struct Delivery {
    std::shared_ptr<corvane::node::streams::TopicStream> stream;
    corvane::store::SqliteStore store;
    TopicStreamCallbackProxy callback;
    std::shared_ptr<std::atomic<bool>> released;
};

/// Takes what the engine stream delivers into `items`, so that the delivery task can wait for
/// an item without taking it, and so serve a waiting acknowledgement first. Ends with the
/// engine stream, or when the delivery task is gone.
platform::runtime::Task<void>
take_stream_items(std::shared_ptr<corvane::node::streams::TopicStream> stream,
                  platform::runtime::QueueSender<corvane::node::streams::StreamItem> items);

/// One thing at a time, acknowledgement requests before stream items: each item becomes one call
/// of the client's callback, each request an acknowledgement answered to its caller. Goes on
/// serving requests after the stream has ended; ends when both have, or when the client's
/// callback throws.
platform::runtime::Task<void>
run_topic_stream_task(Delivery delivery, platform::runtime::QueueReceiver<AckRequest> requests,
                      platform::runtime::QueueReceiver<corvane::node::streams::StreamItem> items);

} // namespace corvane_ffi
