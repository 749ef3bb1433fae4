// Topic streams on nodes started through the node's start: what the stream delivers, from where,
// and what its cursor then says.

#include "corvane/core/topic_log.hpp"
#include "corvane/node/node_builder.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/time.hpp"
#include "support/operations.hpp"
#include "support/temp_dir.hpp"
#include "support/test_namespace.hpp"

#include <gtest/gtest.h>
#include <set>

namespace corvane::node::streams {
namespace {

namespace rt = platform::runtime;

// Long enough for a loaded machine; the bound only keeps a broken run from hanging.
constexpr auto patience = std::chrono::seconds(60);
// Shared by the tests below; `acknowledged` and `height` derive the log id they look up from it.
const core::Topic topic({0x42});

// Copies characters as they are, with no check of their encoding. A literal passed as
// `std::string_view` ends at its first zero byte, so test messages cannot contain one.
platform::Bytes bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// One started node together with the loop that its calls are waited for on. The helpers block
// until the answer is there, so a test reads as a plain sequence of steps.
struct StreamNode {
    explicit StreamNode(std::string database = "sqlite::memory:",
                        AckPolicy policy = AckPolicy::Automatic, bool mdns = false) {
        NodeBuilder builder;
        builder.bind_ip_v4(boost::asio::ip::address_v4::loopback())
            .bind_ip_v6(boost::asio::ip::address_v6::loopback())
            .database_url(std::move(database))
            .ack_policy(policy);
        // Discovery on the local network stays off unless asked for, so a lone node does not look
        // for others; `TwoNodes` needs it to learn addresses.
        if (!mdns)
            builder.mdns_mode(net::MdnsDiscoveryMode::Disabled);
        auto started = loop.block_on(std::move(builder).spawn());
        if (!started)
            ADD_FAILURE() << started.error().message();
        node.emplace(*std::move(started));
    }

    TopicStream open(StreamFrom from) {
        auto stream = loop.block_on(node->stream_from(topic, std::move(from)));
        EXPECT_TRUE(stream) << stream.error().message();
        return *std::move(stream);
    }
    core::Hash publish(const TopicStream& stream, std::string_view message) {
        auto hash = loop.block_on(node->forge().publish(stream, bytes(message)));
        EXPECT_TRUE(hash) << hash.error().message();
        return *hash;
    }
    /// The next item, failing the test when none comes in time.
    StreamItem next(TopicStream& stream) {
        // Two layers come back: the outer one is empty when `patience` ran out, the inner one when
        // the stream had no item to give.
        auto item = loop.block_on(rt::with_timeout(stream.next(), patience));
        EXPECT_TRUE(item && *item) << "no item came";
        // `EXPECT_TRUE` does not leave the function, so something must be returned after a
        // failure. `ReplayEnded` is not a `Processed`, which also ends the loop in
        // `messages_until_other`.
        return item && *item ? **std::move(item) : StreamItem(stream_event::ReplayEnded{});
    }
    /// The messages of the `Processed` items up to the first other item, which is returned too.
    std::pair<std::vector<std::string>, StreamItem> messages_until_other(TopicStream& stream) {
        std::vector<std::string> messages;
        while (true) {
            // The item that ends the run has already been taken from the stream, so it is handed
            // back with the messages; a caller could not read it again.
            auto item = next(stream);
            auto* processed = std::get_if<stream_item::Processed>(&item);
            if (!processed)
                return {messages, std::move(item)};
            messages.emplace_back(processed->message.begin(), processed->message.end());
        }
    }
    // Reads the cursor from the node's store under the topic's hex form, not from an open stream,
    // so it shows what a later opening would find.
    store::Cursor cursor() {
        auto store = node->store();
        return *loop.block_on(store.on_pool([](store::StoreConnection& connection) {
            return connection.select_cursor(topic.to_hex());
        }));
    }
    std::uint64_t acknowledged(const core::VerifyingKey& author) {
        const auto stored = cursor();
        const auto logs = stored.state.find(author);
        // An author missing from the cursor gives the largest 64-bit value, which cannot be
        // mistaken for sequence number 0. An author present without this topic's log makes `at`
        // throw.
        return logs == stored.state.end() ? ~std::uint64_t{0}
                                          : logs->second.at(core::topic_log_id(topic));
    }

    // Declared before `node` because members are destroyed in reverse order: the node goes while
    // its loop still exists.
    rt::ActorSpawner loop;
    std::optional<Node> node;
};

TEST(TopicStream, ALocalPublishComesBackWithItsBytesAndAPruneWithoutMessageDoesNot) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    StreamNode lone;
    auto stream = lone.open(stream_from::Start{});
    // These two bytes are not valid UTF-8, so getting them back unchanged shows that a message is
    // treated as raw bytes.
    const auto hash = lone.publish(stream, "\x01\xff");
    auto item = lone.next(stream);
    auto* processed = std::get_if<stream_item::Processed>(&item);
    ASSERT_TRUE(processed);
    EXPECT_EQ(processed->record.operation().hash, hash);
    EXPECT_EQ(processed->message, (platform::Bytes{0x01, 0xff}));
    EXPECT_EQ(processed->source, Source(source::LocalStore{}));
    // Read right after the item arrived, with no waiting: under the automatic policy the cursor
    // must already stand at the first operation, number 0.
    EXPECT_EQ(lone.acknowledged(lone.node->id()), 0u) << "acknowledged before it was delivered";

    // The prune takes sequence number 1 but has no message to deliver. Its acknowledgement
    // therefore cannot depend on the client receiving an item.
    auto pruned = lone.loop.block_on(lone.node->forge().prune(stream, std::nullopt));
    ASSERT_TRUE(pruned) << pruned.error().message();
    EXPECT_EQ(lone.acknowledged(lone.node->id()), 1u) << "a prune without message is acknowledged";
    lone.publish(stream, "after");
    // If the prune had produced an item, it would come here, ahead of "after".
    auto after = lone.next(stream);
    ASSERT_TRUE(std::holds_alternative<stream_item::Processed>(after)) << "never delivered";
    EXPECT_EQ(std::get<stream_item::Processed>(after).message, bytes("after"));
}

TEST(TopicStream, StartReplaysEverythingStoredAfterARestartAndFrontierWhatIsNotAcknowledged) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    test_support::TempDir dir;
    const auto database = dir.file("node.db");
    {
        // The explicit policy leaves the cursor alone until `ack` is called. The block ends this
        // node before the next one opens the same database file.
        StreamNode first(database, AckPolicy::Explicit);
        auto stream = first.open(stream_from::Start{});
        for (const auto* message : {"a", "b", "c"})
            first.publish(stream, message);
    }
    StreamNode again(database, AckPolicy::Explicit);
    // The second opening shows that delivering all three messages in the first did not move the
    // cursor.
    for (int opening = 0; opening < 2; ++opening) {
        auto stream = again.open(stream_from::Frontier{});
        EXPECT_EQ(std::get<stream_event::ReplayStarted>(again.next(stream)).total_operations, 3u);
        const auto [messages, end] = again.messages_until_other(stream);
        EXPECT_EQ(messages, (std::vector<std::string>{"a", "b", "c"}))
            << "nothing was acknowledged, so opening " << opening << " offers all";
        EXPECT_TRUE(std::holds_alternative<stream_event::ReplayEnded>(end));
    }
    auto stream = again.open(stream_from::Start{});
    std::vector<core::Operation> replayed;
    EXPECT_EQ(std::get<stream_event::ReplayStarted>(again.next(stream)).total_operations, 3u);
    for (int i = 0; i < 3; ++i) {
        auto item = again.next(stream);
        replayed.push_back(std::get<stream_item::Processed>(item).record.operation());
    }
    // Acknowledging the middle operation covers the one before it as well: of the numbers 0, 1 and
    // 2 just 2 remains, so the frontier replays one operation, "c".
    ASSERT_TRUE(again.loop.block_on(stream.ack(replayed[1])));
    auto frontier = again.open(stream_from::Frontier{});
    EXPECT_EQ(std::get<stream_event::ReplayStarted>(again.next(frontier)).total_operations, 1u);
    const auto [messages, end] = again.messages_until_other(frontier);
    EXPECT_EQ(messages, std::vector<std::string>{"c"});
}

} // namespace
} // namespace corvane::node::streams

namespace corvane::node::streams {
namespace {

/// Two nodes on the namespace's loopback that know each other follow the topic: local-network
/// discovery gives their addresses, and each enters the other as a node of the topic, as peer
/// discovery would.
struct TwoNodes {
    // Both nodes are already running when this body executes, since members are initialised first,
    // so their ids can be entered in each other's address book.
    TwoNodes() {
        for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}})
            EXPECT_TRUE(from->node->network().address_book().set_topics(to->node->id(), {topic}));
    }
    // The last argument leaves local-network discovery on; the address book entries above name a
    // node and its topic but give no address.
    StreamNode a{"sqlite::memory:", AckPolicy::Automatic, true};
    StreamNode b{"sqlite::memory:", AckPolicy::Automatic, true};
};

/// The latest sequence number `node` holds of `author`'s log on the topic.
std::optional<std::uint64_t> height(StreamNode& node, const core::VerifyingKey& author) {
    auto store = node.node->store();
    auto heights = node.loop.block_on(store.on_pool([author](store::StoreConnection& connection) {
        // A named local, because the span passed below points at it for the length of the call.
        const core::LogId log_id = core::topic_log_id(topic);
        return connection.get_log_heights(author, std::span(&log_id, 1));
    }));
    // A failed read and an unknown log both become an empty optional, which `wait_for_height`
    // treats as lower than any number.
    if (!heights || heights->empty())
        return std::nullopt;
    return heights->begin()->second;
}

/// Waits, checking now and then, until `node` holds `author`'s log up to `seq_num`. Fails when
/// the log stops growing for `patience`: a long catch-up on a loaded machine is slow, not stuck.
void wait_for_height(StreamNode& node, const core::VerifyingKey& author, std::uint64_t seq_num) {
    auto stored = height(node, author);
    auto deadline = std::chrono::steady_clock::now() + patience;
    // An empty optional compares less than any value, so the wait also covers the time before the
    // first operation is stored, and the first height found counts as growth.
    while (stored < seq_num) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "the log stopped growing at " << stored.value_or(0);
        // Sleeps on the node's loop rather than blocking the thread, so that the loop can run
        // other work between two checks.
        node.loop.block_on(rt::sleep_for(std::chrono::milliseconds(20)));
        if (auto now = height(node, author); now > stored) {
            stored = now;
            // Growth alone renews the deadline, so `patience` bounds the time without progress and
            // not the whole wait.
            deadline = std::chrono::steady_clock::now() + patience;
        }
    }
}

TEST(TopicStream, WhatOneNodePublishesTheOtherDeliversFromItsStart) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    TwoNodes nodes;
    auto& [a, b] = nodes;
    auto from_a = a.open(stream_from::Start{});
    // Published before the other node opens its stream, while "after" follows once it is open. The
    // receiver must get both, in the order of the log.
    const auto first = a.publish(from_a, "before");
    auto to_b = b.open(stream_from::Start{});
    const auto second = a.publish(from_a, "after");
    std::vector<core::Hash> delivered;
    while (delivered.size() < 2) {
        auto item = b.next(to_b);
        ASSERT_FALSE(std::holds_alternative<stream_item::ProcessingFailed>(item));
        auto* processed = std::get_if<stream_item::Processed>(&item);
        // Events about the sync arrive between the operations; their number and place are not part
        // of what is checked.
        if (!processed)
            continue;
        ASSERT_TRUE(std::holds_alternative<source::SyncSession>(processed->source));
        delivered.push_back(processed->record.operation().hash);
    }
    EXPECT_EQ(delivered, (std::vector{first, second}));
    EXPECT_EQ(b.acknowledged(a.node->id()), 1u);
}

// The client takes nothing until all is stored: the intake must store at the pipeline's pace, and
// the run task deliver from the store what it could not take at once.
TEST(TopicStream, EverySyncedOperationIsStoredAndDeliveredWhileTheClientTakesNothing) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    constexpr std::uint64_t count = 50'000;
    TwoNodes nodes;
    auto& [a, b] = nodes;
    const auto author = core::SigningKey::from_seed({7});
    test_support::LogWriter log(author, topic);
    std::vector<core::Operation> operations;
    for (std::uint64_t i = 0; i < count; ++i) {
        auto operation = log.next();
        // Changing the body makes the header's size and hash stale, so both are set again before
        // signing. The new header also gives the operation another hash, so the next one must link
        // to the operation as signed here, and the first links to nothing.
        operation.body = node::message_body(bytes("s"));
        operation.header.payload_size = operation.body->size();
        operation.header.payload_hash = core::Hash::digest(*operation.body);
        operation.header.backlink = i == 0 ? std::nullopt : std::optional(operations.back().hash);
        operations.push_back(log.sign(operation.header, operation.body));
    }
    auto store = a.node->store();
    // Written straight to the store in one transaction, where the first error ends the work. The
    // author is not the node itself, so its log must also be tied to the topic for the stream to
    // find it.
    ASSERT_TRUE(a.loop.block_on(
        store.transaction([&](store::Transaction& transaction) -> store::StoreResult<void> {
            if (auto added = transaction.add_topic_log(topic, author.verifying_key(),
                                                       core::topic_log_id(topic));
                !added)
                return added;
            for (const auto& operation : operations) {
                if (auto inserted = transaction.insert_operation(operation); !inserted)
                    return inserted;
            }
            return {};
        })));
    // Nothing is read from this stream; it is held open so that the first node follows the topic
    // and can sync it.
    auto from_a = a.open(stream_from::Frontier{});
    auto to_b = b.open(stream_from::Start{});
    // Numbers start at 0, so 50,000 operations end at 49,999. Not one item is taken from `to_b`
    // before that number is stored.
    wait_for_height(b, author.verifying_key(), count - 1);

    // A set of hashes counts distinct operations, so one delivered twice cannot stand in for one
    // that is missing.
    std::set<core::Hash> delivered;
    while (delivered.size() < count) {
        auto item = b.next(to_b);
        if (auto* processed = std::get_if<stream_item::Processed>(&item))
            delivered.insert(processed->record.operation().hash);
        ASSERT_FALSE(std::holds_alternative<stream_item::ProcessingFailed>(item));
    }
    EXPECT_EQ(b.acknowledged(author.verifying_key()), count - 1);
}

} // namespace
} // namespace corvane::node::streams

namespace corvane::node::streams {
namespace {

TEST(TopicStream, ImportsAreNumberedFromZeroAndDeliveredBetweenTheirOpeningAndClosing) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    StreamNode lone;
    auto stream = lone.open(stream_from::Start{});
    // Lives outside the loop, so the second import continues the same log with its next operation
    // instead of offering the first one again.
    test_support::LogWriter log(core::SigningKey::from_seed({9}), topic);
    for (std::uint64_t session = 0; session < 2; ++session) {
        auto [operations, given] = rt::make_bounded_queue<core::Operation>(4);
        // The reply carries the session number and a second receiver, on which the importer later
        // hears that its import is done.
        auto [reply, answer] =
            rt::make_oneshot<std::pair<std::uint64_t, rt::OneshotReceiver<ImportDone>>>();
        ASSERT_TRUE(lone.loop.block_on(
            stream.imports().send(ImportRequest{std::move(given), std::move(reply)})));
        auto accepted = lone.loop.block_on(answer.receive());
        ASSERT_TRUE(accepted);
        EXPECT_EQ(accepted->first, session);

        const auto body = node::message_body(bytes("imported"));
        const auto operation =
            log.next(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        ASSERT_TRUE(lone.loop.block_on(operations.send(operation)));
        {
            // Moves the sender into a local that dies with this block, which closes the queue.
            // Left in `operations`, it would live until the end of the loop body and the import
            // would not end before `ImportEnded` is awaited below.
            auto ended = std::move(operations);
        }

        EXPECT_EQ(std::get<stream_event::ImportStarted>(lone.next(stream)).session_id, session);
        auto item = lone.next(stream);
        auto& processed = std::get<stream_item::Processed>(item);
        // The source names the import's session, so the second round must show 1 here and not
        // repeat 0.
        EXPECT_EQ(processed.source, Source(source::ExternalStream{session}));
        EXPECT_EQ(processed.message, bytes("imported"));
        EXPECT_EQ(std::get<stream_event::ImportEnded>(lone.next(stream)).session_id, session);
        EXPECT_TRUE(lone.loop.block_on(accepted->second.receive()))
            << "the importer hears of the end";
    }
}

} // namespace
} // namespace corvane::node::streams
