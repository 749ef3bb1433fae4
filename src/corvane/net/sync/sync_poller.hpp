#pragma once

#include "corvane/sync/manager/sync_event_stream.hpp"
#include "corvane/sync/protocols/log_sync.hpp"
#include "platform/runtime/actor.hpp"

#include <variant>

namespace corvane::net {

struct SyncPollerArgs {
    sync::SyncEventStream stream;
    /// The topic's sync events, as the node's streams read them.
    sync::SyncStreamSender events;
};

/// Moves the merged events of a topic's sessions onto the topic's event broadcast, in the order
/// the stream yields them. It fails, dropping the stream, once the broadcast has no reader.
class SyncPoller {
public:
    struct PollEvents {};
    using Message = std::variant<PollEvents>;
    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<SyncPoller>;

    explicit SyncPoller(SyncPollerArgs args);

    Task<Result> start(Context& context);
    Task<Result> handle(PollEvents poll);

private:
    SyncPollerArgs args_;
};

} // namespace corvane::net
