/*
 * Each message has its own `handle` overload, which reads or writes the store through `store_` and
 * then answers through the message's reply, if it has one. Store work runs on the store's pool or
 * in a transaction, and its errors are turned into address book errors on the way back. Three
 * watcher registries, keyed by node or by topic, are fed from here after a successful write.
 * Handlers return a plain `Result{}` on failure too, so an error reaches the caller without ending
 * the actor.
 */
#include "corvane/net/address_book/address_book_actor.hpp"

#include "corvane/core/timestamp.hpp"

namespace corvane::net {
namespace {

// Puts a store error into the address book's own error type; a value is moved through unchanged.
template <typename T> BookResult<T> from_store(store::StoreResult<T> result) {
    if (!result)
        return std::unexpected(address_book_error::Store{result.error()});
    return *std::move(result);
}

// Building `T` explicitly lets one helper take a bare value, a `std::unexpected` or a complete
// result: `answer(reply, changed)` turns a bool into a `BookResult<bool>`.
template <typename T, typename V> void answer(platform::runtime::Reply<T>& reply, V&& value) {
    // A caller that stopped waiting closed its reply: the change stands all the same.
    (void)std::move(reply).send(T(std::forward<V>(value)));
}

} // namespace

using Result = AddressBookActor::Result;
template <typename T> using Task = platform::runtime::Task<T>;

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<BookResult<std::optional<addrs::NodeInfo>>>
AddressBookActor::node_info(const core::VerifyingKey& node_id) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_return from_store(co_await store_.on_pool(
        [&](store::StoreConnection& connection) { return connection.select_node_info(node_id); }));
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<BookResult<std::set<core::Topic>>>
AddressBookActor::node_topics(const core::VerifyingKey& node_id) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_return from_store(co_await store_.on_pool([&](store::StoreConnection& connection) {
        return connection.select_node_topics(node_id);
    }));
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<BookResult<std::set<core::VerifyingKey>>>
AddressBookActor::nodes_of(const core::Topic& topic) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto infos = from_store(co_await store_.on_pool([&](store::StoreConnection& connection) {
        // A span of one over the caller's topic reuses the query for many topics without a copy.
        // The reference must outlive the await, which it does because callers await at once.
        return connection.select_node_infos_by_topics(std::span(&topic, 1));
    }));
    if (!infos)
        co_return std::unexpected(infos.error());
    // Only the ids are kept, and the set drops duplicates. A topic without nodes gives an empty
    // set, not an error.
    std::set<core::VerifyingKey> nodes;
    for (const auto& info : *infos)
        nodes.insert(info.node_id);
    co_return nodes;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<BookResult<bool>> AddressBookActor::store_record(const addrs::NodeInfo& info) {
    co_return from_store(co_await store_.transaction(
        [&](store::Transaction& transaction) { return transaction.insert_node_info(info); }));
}

Task<Result> AddressBookActor::handle(GetNodeInfo request) {
    answer(request.reply, co_await node_info(request.node_id));
    co_return Result{};
}

Task<Result> AddressBookActor::handle(GetNodeInfosByTopics request) {
    answer(request.reply,
           from_store(co_await store_.on_pool([&](store::StoreConnection& connection) {
               return connection.select_node_infos_by_topics(request.topics);
           })));
    co_return Result{};
}

Task<Result> AddressBookActor::handle(InsertNodeInfo request) {
    // Transport information must verify against the node id it is stored under. A refused record
    // reaches neither the store nor the watchers; a record without transports has nothing to
    // verify.
    if (request.info.transports) {
        if (auto valid = request.info.transports->verify(request.info.node_id); !valid) {
            answer(request.reply, std::unexpected(address_book_error::NodeInfo{valid.error()}));
            co_return Result{};
        }
    }
    auto stored = co_await store_record(request.info);
    // Watchers hear only of what was really written. This check has to come before the answer,
    // which moves `stored` away. A stored false still counts as success here: it means the node
    // was already known.
    if (stored)
        node_info_watchers_.update(request.info.node_id, request.info);
    answer(request.reply, std::move(stored));
    co_return Result{};
}

Task<Result> AddressBookActor::handle(InsertTransportInfo request) {
    if (auto valid = request.info.verify(request.node_id); !valid) {
        answer(request.reply, std::unexpected(address_book_error::NodeInfo{valid.error()}));
        co_return Result{};
    }
    // Read, merge and write back are separate store calls. They do not lose updates because the
    // actor finishes one message before it starts the next.
    auto stored = co_await node_info(request.node_id);
    if (!stored) {
        answer(request.reply, std::unexpected(stored.error()));
        co_return Result{};
    }
    // An unknown node starts from a fresh record, so transport information may arrive before
    // anything else about the node.
    auto info = stored->value_or(addrs::NodeInfo::new_node(request.node_id));
    // A failed merge counts as no change. The caller is told whether the merge changed the record,
    // not whether the node was new, so the result of `store_record` is used only for its error.
    const bool changed = info.update_transports(std::move(request.info)).value_or(false);
    auto written = co_await store_record(info);
    if (!written) {
        answer(request.reply, std::unexpected(written.error()));
        co_return Result{};
    }
    answer(request.reply, changed);
    node_info_watchers_.update(request.node_id, info);
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<void> AddressBookActor::update_node_topics(const core::VerifyingKey& node_id,
                                                std::set<core::Topic> topics) {
    const std::vector<core::Topic> list(topics.begin(), topics.end());
    auto written = co_await store_.transaction([&](store::Transaction& transaction) {
        return transaction.set_node_topics(node_id, list);
    });
    if (!written)
        co_return; // nothing changed, so nobody is told
    // The node set of each topic is read back from the store, because it also holds the other
    // nodes with that topic. If a read fails, those watchers are passed over and the written
    // topics stand.
    for (const auto& topic : topics) {
        if (auto nodes = co_await nodes_of(topic))
            topic_watchers_.update(topic, *nodes);
    }
    if (auto current = co_await node_topics(node_id))
        node_topics_watchers_.update(node_id, *current);
}

Task<Result> AddressBookActor::handle(SetTopics request) {
    co_await update_node_topics(request.node_id, std::move(request.topics));
    co_return Result{};
}

Task<Result> AddressBookActor::handle(AddTopic request) {
    auto topics = co_await node_topics(request.node_id);
    // `insert(...).second` is false when the node has the topic already; then nothing is written
    // and no watcher is woken. A failed read ends the same way, since this message carries no
    // reply.
    if (topics && topics->insert(request.topic).second) {
        co_await update_node_topics(request.node_id, *std::move(topics));
    }
    co_return Result{};
}

Task<Result> AddressBookActor::handle(RemoveTopic request) {
    auto topics = co_await node_topics(request.node_id);
    // `erase` returns how many entries went: 1 for a topic the node had, 0 for one it did not
    // have, which leaves the store untouched.
    if (topics && topics->erase(request.topic) == 1) {
        co_await update_node_topics(request.node_id, *std::move(topics));
    }
    co_return Result{};
}

Task<Result> AddressBookActor::handle(RemoveNodeInfo request) {
    answer(request.reply,
           from_store(co_await store_.transaction([&](store::Transaction& transaction) {
               return transaction.remove_node_info(request.node_id);
           })));
    co_return Result{};
}

Task<Result> AddressBookActor::handle(PurgeStaleNodeInfos request) {
    // The cast cuts off fractions of a second: a maximum age of 90.5 seconds is purged as 90.
    const auto max_age = std::chrono::duration_cast<std::chrono::seconds>(request.max_age);
    auto purged = from_store(co_await store_.transaction([&](store::Transaction& transaction) {
        return transaction.purge_stale_node_infos(max_age);
    }));
    if (!purged) {
        answer(request.reply, std::unexpected(purged.error()));
    } else {
        // The caller gets only the number of purged entries.
        answer(request.reply, static_cast<std::uint64_t>(purged->size()));
    }
    co_return Result{};
}

Task<Result> AddressBookActor::handle(WatchNodeInfo request) {
    // Reading the current value and subscribing happen within one message, so no write through
    // this actor can fall between them and be missed. The same holds for the two handlers below.
    // An unknown node is no error: it is subscribed with an empty value.
    auto current = co_await node_info(request.node_id);
    if (!current) {
        answer(request.reply, std::unexpected(current.error()));
    } else {
        answer(request.reply,
               node_info_watchers_.subscribe(request.node_id, *current, request.updates_only));
    }
    co_return Result{};
}

Task<Result> AddressBookActor::handle(WatchTopic request) {
    auto current = co_await nodes_of(request.topic);
    if (!current) {
        answer(request.reply, std::unexpected(current.error()));
    } else {
        answer(request.reply,
               topic_watchers_.subscribe(request.topic, *current, request.updates_only));
    }
    co_return Result{};
}

Task<Result> AddressBookActor::handle(WatchNodeTopics request) {
    auto current = co_await node_topics(request.node_id);
    if (!current) {
        answer(request.reply, std::unexpected(current.error()));
    } else {
        answer(request.reply,
               node_topics_watchers_.subscribe(request.node_id, *current, request.updates_only));
    }
    co_return Result{};
}

Task<Result> AddressBookActor::handle(ReportConnection request) {
    auto stored = co_await node_info(request.node_id);
    if (!stored || !*stored)
        co_return Result{}; // no record is made for an unknown node
    // The metrics are changed on a copy and the whole record is written back. This message has no
    // reply, so the result of the write is ignored.
    auto info = **stored;
    const auto now = core::Timestamp::now().micros;
    if (request.failed) {
        info.metrics.count_failure(now);
    } else {
        info.metrics.count_success(now);
    }
    (void)co_await store_record(info);
    co_return Result{};
}

Task<Result> AddressBookActor::handle(DiscoveryQuery request) {
    // The store is copied, not moved out, because the actor goes on using its own.
    answer(request.reply, store_);
    co_return Result{};
}

} // namespace corvane::net
