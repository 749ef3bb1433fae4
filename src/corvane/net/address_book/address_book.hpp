#pragma once

#include "corvane/net/address_book/address_book_actor.hpp"

namespace corvane::net {

/// The handle through which every component talks to the address book: each call is one
/// message to its actor. Cheap to copy; any thread, any task. No call sets a time-out.
class AddressBook {
public:
    explicit AddressBook(platform::runtime::ActorRef<AddressBookActor> actor)
        : actor_(std::move(actor)) {}

    template <typename T> using Task = platform::runtime::Task<T>;

    Task<BookResult<std::optional<addrs::NodeInfo>>>
    node_info(const core::VerifyingKey& node_id) const {
        return ask(AddressBookActor::GetNodeInfo{node_id, {}});
    }
    Task<BookResult<std::vector<addrs::NodeInfo>>>
    node_infos_by_topics(std::vector<core::Topic> topics) const {
        return ask(AddressBookActor::GetNodeInfosByTopics{std::move(topics), {}});
    }
    /// Stores the record whole; true when the node was new.
    Task<BookResult<bool>> insert_node_info(addrs::NodeInfo info) const {
        return ask(AddressBookActor::InsertNodeInfo{std::move(info), {}});
    }
    /// Merges the information into the node's record; true when it changed the record.
    Task<BookResult<bool>> insert_transport_info(const core::VerifyingKey& node_id,
                                                 addrs::TransportInfo info) const {
        return ask(AddressBookActor::InsertTransportInfo{node_id, std::move(info), {}});
    }
    BookResult<void> set_topics(const core::VerifyingKey& node_id,
                                std::set<core::Topic> topics) const {
        return tell(AddressBookActor::SetTopics{node_id, std::move(topics)});
    }
    BookResult<void> add_topic(const core::VerifyingKey& node_id, const core::Topic& topic) const {
        return tell(AddressBookActor::AddTopic{node_id, topic});
    }
    BookResult<void> remove_topic(const core::VerifyingKey& node_id,
                                  const core::Topic& topic) const {
        return tell(AddressBookActor::RemoveTopic{node_id, topic});
    }
    Task<BookResult<NodeInfoSubscription>> watch_node_info(const core::VerifyingKey& node_id,
                                                           bool updates_only) const {
        return ask(AddressBookActor::WatchNodeInfo{node_id, updates_only, {}});
    }
    Task<BookResult<NodeSetSubscription>> watch_topic(const core::Topic& topic,
                                                      bool updates_only) const {
        return ask(AddressBookActor::WatchTopic{topic, updates_only, {}});
    }
    Task<BookResult<TopicSetSubscription>> watch_node_topics(const core::VerifyingKey& node_id,
                                                             bool updates_only) const {
        return ask(AddressBookActor::WatchNodeTopics{node_id, updates_only, {}});
    }
    BookResult<void> report_connection(const core::VerifyingKey& node_id, bool failed) const {
        return tell(AddressBookActor::ReportConnection{node_id, failed});
    }
    /// A copy of the store, for the peer discovery's own reads of the address-book tables.
    Task<BookResult<store::SqliteStore>> discovery_query() const {
        return ask(AddressBookActor::DiscoveryQuery{{}});
    }

private:
    /// Sends a request and waits for its answer; a message that was not delivered, or a reply
    /// that never came, is `ActorRpc`.
    template <typename M> auto ask(M request) const -> Task<typename decltype(M::reply)::Value> {
        auto answered = co_await actor_.call(std::move(request));
        if (!answered)
            co_return std::unexpected(address_book_error::ActorRpc{answered.error()});
        co_return *std::move(answered);
    }

    template <typename M> BookResult<void> tell(M notification) const {
        if (auto sent = actor_.send(std::move(notification)); !sent) {
            return std::unexpected(address_book_error::ActorRpc{
                platform::runtime::CallMessaging{sent.error().error()}});
        }
        return {};
    }

    platform::runtime::ActorRef<AddressBookActor> actor_;
};

} // namespace corvane::net
