#pragma once

#include "corvane/addrs/node_info.hpp"
#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/net/address_book/address_book_error.hpp"
#include "corvane/net/address_book/watchers.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/runtime/actor.hpp"

#include <chrono>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace corvane::net {

template <typename T> using BookResult = platform::Result<T, AddressBookError>;
template <typename T> using BookReply = platform::runtime::Reply<BookResult<T>>;

using NodeInfoSubscription = Subscription<std::optional<addrs::NodeInfo>>;
using NodeSetSubscription = Subscription<std::set<core::VerifyingKey>>;
using TopicSetSubscription = Subscription<std::set<core::Topic>>;

/// The single owner of the node's address book: every write of its tables goes through here,
/// one message after the other, and the watchers hear of the changes in that order. A store
/// failure is answered as `AddressBookError::Store` and the actor goes on: one busy database or
/// one damaged record must not end the node's networking.
class AddressBookActor {
public:
    struct GetNodeInfo {
        core::VerifyingKey node_id;
        BookReply<std::optional<addrs::NodeInfo>> reply;
    };
    struct GetNodeInfosByTopics {
        std::vector<core::Topic> topics;
        BookReply<std::vector<addrs::NodeInfo>> reply;
    };
    struct InsertNodeInfo {
        addrs::NodeInfo info;
        BookReply<bool> reply;
    };
    struct InsertTransportInfo {
        core::VerifyingKey node_id;
        addrs::TransportInfo info;
        BookReply<bool> reply;
    };
    struct SetTopics {
        core::VerifyingKey node_id;
        std::set<core::Topic> topics;
    };
    struct AddTopic {
        core::VerifyingKey node_id;
        core::Topic topic;
    };
    struct RemoveTopic {
        core::VerifyingKey node_id;
        core::Topic topic;
    };
    struct RemoveNodeInfo {
        core::VerifyingKey node_id;
        BookReply<bool> reply;
    };
    struct PurgeStaleNodeInfos {
        std::chrono::nanoseconds max_age;
        BookReply<std::uint64_t> reply;
    };
    struct WatchNodeInfo {
        core::VerifyingKey node_id;
        bool updates_only;
        BookReply<NodeInfoSubscription> reply;
    };
    struct WatchTopic {
        core::Topic topic;
        bool updates_only;
        BookReply<NodeSetSubscription> reply;
    };
    struct WatchNodeTopics {
        core::VerifyingKey node_id;
        bool updates_only;
        BookReply<TopicSetSubscription> reply;
    };
    struct ReportConnection {
        core::VerifyingKey node_id;
        bool failed;
    };
    struct DiscoveryQuery {
        BookReply<store::SqliteStore> reply;
    };
    using Message =
        std::variant<GetNodeInfo, GetNodeInfosByTopics, InsertNodeInfo, InsertTransportInfo,
                     SetTopics, AddTopic, RemoveTopic, RemoveNodeInfo, PurgeStaleNodeInfos,
                     WatchNodeInfo, WatchTopic, WatchNodeTopics, ReportConnection, DiscoveryQuery>;

    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;

    explicit AddressBookActor(store::SqliteStore store) : store_(std::move(store)) {}

    Task<Result> handle(GetNodeInfo request);
    Task<Result> handle(GetNodeInfosByTopics request);
    Task<Result> handle(InsertNodeInfo request);
    Task<Result> handle(InsertTransportInfo request);
    Task<Result> handle(SetTopics request);
    Task<Result> handle(AddTopic request);
    Task<Result> handle(RemoveTopic request);
    Task<Result> handle(RemoveNodeInfo request);
    Task<Result> handle(PurgeStaleNodeInfos request);
    Task<Result> handle(WatchNodeInfo request);
    Task<Result> handle(WatchTopic request);
    Task<Result> handle(WatchNodeTopics request);
    Task<Result> handle(ReportConnection request);
    Task<Result> handle(DiscoveryQuery request);

private:
    Task<BookResult<std::optional<addrs::NodeInfo>>> node_info(const core::VerifyingKey& node_id);
    Task<BookResult<std::set<core::Topic>>> node_topics(const core::VerifyingKey& node_id);
    Task<BookResult<std::set<core::VerifyingKey>>> nodes_of(const core::Topic& topic);
    /// Stores the record whole, in a transaction of its own; answers whether the node was new.
    Task<BookResult<bool>> store_record(const addrs::NodeInfo& info);
    /// Makes `topics` the node's topics and refreshes the watchers of them and of the node.
    Task<void> update_node_topics(const core::VerifyingKey& node_id, std::set<core::Topic> topics);

    store::SqliteStore store_;
    WatcherRegistry<core::VerifyingKey, std::optional<addrs::NodeInfo>> node_info_watchers_;
    WatcherRegistry<core::Topic, std::set<core::VerifyingKey>> topic_watchers_;
    WatcherRegistry<core::VerifyingKey, std::set<core::Topic>> node_topics_watchers_;
};

} // namespace corvane::net
