#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/net/sync/sync_handle_error.hpp"
#include "corvane/net/sync/sync_manager_messages.hpp"
#include "corvane/net/sync/sync_resync.hpp"
#include "platform/base/result.hpp"
#include "platform/runtime/task.hpp"

#include <memory>

namespace corvane::net {

/// A hold on one topic's sync: its events, and the way in for the node's own new operations.
/// Copies share the hold; when the last one goes, the topic is unsubscribed. Any thread.
class SyncHandle {
public:
    SyncHandle(SyncManagerMailbox manager, TopicSync topic_sync, core::Topic topic);

    /// A receiver of the topic's sync events from now on; one that falls more than
    /// `topic_sync_event_capacity` events behind loses the oldest.
    platform::runtime::Task<platform::Result<SyncEventReceiver, SyncHandleError>> events() const;
    /// Hands the operation to every live session of the topic, without waiting for them: see
    /// `LiveInputs::publish`.
    platform::Result<void, SyncHandleError> publish(core::Operation operation) const;
    /// What asks the topic's sessions to sync again; it does not hold the topic's sync.
    SyncResync resync() const { return SyncResync(shared_->topic_manager); }
    const core::Topic& topic() const { return shared_->topic; }

private:
    struct Shared {
        Shared(SyncManagerMailbox manager_mailbox, TopicSync topic_sync, core::Topic subscribed)
            : manager(std::move(manager_mailbox)),
              topic_manager(std::move(topic_sync.topic_manager)), live(std::move(topic_sync.live)),
              topic(subscribed) {}
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;
        ~Shared();

        SyncManagerMailbox manager;
        SyncTopicManagerMailbox topic_manager;
        std::shared_ptr<const LiveInputs> live;
        core::Topic topic;
    };

    std::shared_ptr<const Shared> shared_;
};

} // namespace corvane::net
