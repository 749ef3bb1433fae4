#pragma once

#include "corvane/net/sync/sync_handle_error.hpp"
#include "corvane/net/sync/sync_topic_manager_messages.hpp"
#include "platform/base/result.hpp"

namespace corvane::net {

/// Asks one topic's sessions to end and to sync with each peer again, without waiting: for a
/// reader of the topic's events that fell behind and lost some, so that what it lost comes
/// again. Unlike a `SyncHandle` it does not hold the topic's sync, so a task that lives as long
/// as the topic's events may keep one. Any thread.
class SyncResync {
public:
    explicit SyncResync(SyncTopicManagerMailbox topic_manager)
        : topic_manager_(std::move(topic_manager)) {}

    platform::Result<void, SyncHandleError> request() const;

private:
    SyncTopicManagerMailbox topic_manager_;
};

} // namespace corvane::net
