/*
 * Fans one operation out to a topic's live sessions. `publish` works in two passes: it queues the
 * operation under the mutex and collects the ids of full inputs, then, with the mutex released,
 * reports those ids to the topic manager. `close` is final, since nothing sets `closed_` back.
 */
#include "corvane/net/sync/live_inputs.hpp"

#include <vector>

namespace corvane::net {

void LiveInputs::add(std::uint64_t session_id, sync::SessionHandle input) {
    std::lock_guard lock(mutex_);
    inputs_.insert_or_assign(session_id, std::move(input));
}

void LiveInputs::remove(std::uint64_t session_id) {
    std::lock_guard lock(mutex_);
    inputs_.erase(session_id);
}

void LiveInputs::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    inputs_.clear();
}

platform::Result<void, platform::runtime::MessagingError>
LiveInputs::publish(const core::Operation& operation,
                    const SyncTopicManagerMailbox& topic_manager) const {
    std::vector<std::uint64_t> behind;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return std::unexpected(
                platform::runtime::MessagingError(platform::runtime::ActorLikelyTerminated{}));
        for (const auto& [session_id, input] : inputs_) {
            // With input 1 open, 2 full and 3 closed, only 2 is reported: a closed input is passed
            // over, not taken for a slow one.
            if (!input.try_send(sync::live_item::Operation{operation}) && !input.is_closed())
                behind.push_back(session_id);
        }
    }
    for (const auto session_id : behind) {
        if (auto sent =
                topic_manager.send(sync_topic_manager_message::SessionFellBehind{session_id});
            !sent)
            return std::unexpected(sent.error().error());
    }
    return {};
}

} // namespace corvane::net
