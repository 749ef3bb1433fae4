/*
 * Queues a ResyncAll for the topic manager; success means the message was sent, not that sessions
 * restarted.
 */
#include "corvane/net/sync/sync_resync.hpp"

namespace corvane::net {

platform::Result<void, SyncHandleError> SyncResync::request() const {
    if (auto sent = topic_manager_.send(sync_topic_manager_message::ResyncAll{}); !sent)
        return std::unexpected(sync_handle_error::Send{sent.error().error()});
    return {};
}

} // namespace corvane::net
