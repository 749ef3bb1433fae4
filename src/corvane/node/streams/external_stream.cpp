/*
 * Forwards one import into the run task's queue, framed by an opening and a closing item.
 */
#include "corvane/node/streams/external_stream.hpp"

namespace corvane::node::streams {

platform::runtime::Task<void>
run_external_stream(std::uint64_t session_id,
                    platform::runtime::QueueReceiver<core::Operation> operations,
                    platform::runtime::OneshotSender<ImportDone> done,
                    platform::runtime::QueueSender<ExternalItem> out) {
    // A failed send means nobody takes the items any more, so the import stops here and `done`
    // goes unsent.
    if (!co_await out.send(external_item::Opening{session_id}))
        co_return;
    while (auto operation = co_await operations.receive()) {
        if (!co_await out.send(external_item::Operation{session_id, *std::move(operation)}))
            co_return;
    }
    (void)std::move(done).send(ImportDone{});
    (void)co_await out.send(external_item::Closing{session_id});
}

} // namespace corvane::node::streams
