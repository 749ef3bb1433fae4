/*
 * Ties a topic's subscription to the life of a shared block. Asking for events goes through the
 * sync manager, while `publish` goes straight to the sessions' live inputs. When the last copy of
 * a handle goes, the block's destructor sends an unsubscribe that names the topic manager it was
 * given.
 */
#include "corvane/net/sync/sync_handle.hpp"

namespace corvane::net {

namespace rt = platform::runtime;

SyncHandle::Shared::~Shared() {
    // A manager that has ended has forgotten the topic already.
    (void)manager.send(sync_manager_message::Unsubscribe{topic, topic_manager.id()});
}

SyncHandle::SyncHandle(SyncManagerMailbox manager, TopicSync topic_sync, core::Topic topic)
    : shared_(std::make_shared<const Shared>(std::move(manager), std::move(topic_sync), topic)) {}

auto SyncHandle::events() const -> rt::Task<platform::Result<SyncEventReceiver, SyncHandleError>> {
    auto answer =
        co_await shared_->manager.call(sync_manager_message::SubscribeEvents{shared_->topic, {}});
    if (!answer)
        co_return std::unexpected(sync_handle_error::Rpc{answer.error()});
    // The call was answered, but the manager does not follow the topic any more.
    if (!*answer)
        co_return std::unexpected(sync_handle_error::NoStream{});
    co_return **std::move(answer);
}

platform::Result<void, SyncHandleError> SyncHandle::publish(core::Operation operation) const {
    if (auto published = shared_->live->publish(operation, shared_->topic_manager); !published)
        return std::unexpected(sync_handle_error::Send{published.error()});
    return {};
}

} // namespace corvane::net
