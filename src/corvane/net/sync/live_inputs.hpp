#pragma once

#include "corvane/core/operation.hpp"
#include "corvane/net/sync/sync_topic_manager_messages.hpp"
#include "corvane/sync/manager/session_manager.hpp"
#include "platform/base/result.hpp"
#include "platform/runtime/actor_errors.hpp"

#include <cstdint>
#include <map>
#include <mutex>

namespace corvane::net {

/// The live inputs of one topic's sessions, through which the topic's sync handles hand the
/// node's new operations to the sessions themselves: a publish crosses one thread, to the
/// sessions', instead of first to the topic manager's and then on.
///
/// The topic manager adds each session's input as the session starts, removes it as the session
/// goes, and closes the whole once it has ended. Shared by the topic manager and its handles;
/// any thread.
class LiveInputs {
public:
    void add(std::uint64_t session_id, sync::SessionHandle input);
    void remove(std::uint64_t session_id);
    /// From now on every publish is refused, as a message to an ended actor would be.
    void close();

    /// Queues `operation` on every session's input without waiting for any: a session whose
    /// input is full is too far behind, and `topic_manager` is asked to sync it afresh, so that a
    /// slow peer holds up neither the topic nor the node's publishing. Refused once closed, or
    /// when the topic manager has ended.
    platform::Result<void, platform::runtime::MessagingError>
    publish(const core::Operation& operation, const SyncTopicManagerMailbox& topic_manager) const;

private:
    mutable std::mutex mutex_;
    std::map<std::uint64_t, sync::SessionHandle> inputs_;
    bool closed_ = false;
};

} // namespace corvane::net
