#pragma once

#include "corvane/core/operation.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/oneshot.hpp"
#include "platform/runtime/task.hpp"

#include <cstdint>
#include <utility>
#include <variant>

namespace corvane::node::streams {

/// Sent when an import's given stream has ended and the stream has taken all of it.
struct ImportDone {};

/// A request to bring operations from outside into a topic stream: the operations, and where
/// the stream answers with the import's session id and the signal of its completion.
struct ImportRequest {
    platform::runtime::QueueReceiver<core::Operation> operations;
    platform::runtime::OneshotSender<
        std::pair<std::uint64_t, platform::runtime::OneshotReceiver<ImportDone>>>
        reply;
};

namespace external_item {
struct Opening {
    std::uint64_t session_id;
};
struct Operation {
    std::uint64_t session_id;
    core::Operation operation;
};
struct Closing {
    std::uint64_t session_id;
};
} // namespace external_item

/// What an import yields to its stream: its opening, each operation, its closing.
using ExternalItem =
    std::variant<external_item::Opening, external_item::Operation, external_item::Closing>;

/// Passes one import on to the stream's run task as it becomes ready: the opening item, every
/// operation tagged with the session id, then, once the given stream has ended, the completion
/// signal (heard or not) and the closing item. Ends early, silently, when the run task's queue
/// has closed.
platform::runtime::Task<void>
run_external_stream(std::uint64_t session_id,
                    platform::runtime::QueueReceiver<core::Operation> operations,
                    platform::runtime::OneshotSender<ImportDone> done,
                    platform::runtime::QueueSender<ExternalItem> out);

} // namespace corvane::node::streams
