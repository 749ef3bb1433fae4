#include "corvane/sync/protocols/log_sync.hpp"
#include "corvane/sync/protocols/topic_log_sync.hpp"
#include "support/operations.hpp"
#include "sync_peers.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace corvane::sync {
namespace {

using platform::runtime::ActorSpawner;
using platform::runtime::Task;
using test_support::LogWriter;
namespace message = log_sync_message;
using LogSyncOutcomeResult = platform::Result<LogSyncOutcome, LogSyncError>;

const core::Topic topic(platform::ByteArray<32>{0x52});
const core::LogId topic_log_id(core::Hash::digest(topic.as_bytes()).as_bytes());

/// The messages a scripted peer sends, and what it read until the node's stream ended.
struct Script {
    std::vector<TopicLogSyncMessage> send;
    /// Read this many messages before sending (the node's `Have` first).
    std::size_t read_first = 1;
};

/// Plays the peer's side by hand: reads `read_first` messages, sends its messages, then
/// finishes its stream and reads what is left.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::vector<TopicLogSyncMessage>> play(StreamEnd& end, Script script) {
    std::vector<TopicLogSyncMessage> read;
    for (std::size_t i = 0; i < script.read_first; ++i) {
        auto next = co_await end.reader.next();
        if (!next || !*next)
            co_return read;
        read.push_back(**next);
    }
    for (const auto& sent : script.send)
        co_await end.writer.send(sent);
    co_await end.writer.close();
    for (auto next = co_await end.reader.next(); next && *next; next = co_await end.reader.next())
        read.push_back(**next);
    co_return read;
}

TopicLogSyncMessage sync(LogSyncMessage inner) {
    return topic_log_sync_message::Sync{inner};
}

message::Operation wire(const core::Operation& operation) {
    return {operation.header.to_bytes(), operation.body};
}

/// The run's outcome once the node has finished its stream, as the topic log sync does after
/// it, so that the peer reads to the end.
Task<LogSyncOutcomeResult> run_and_finish(
    Task<LogSyncOutcomeResult> run,
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    TopicLogSyncWriter& writer) {
    auto outcome = co_await std::move(run);
    co_await writer.close();
    co_return outcome;
}

class LogSyncTest : public testing::Test {
protected:
    /// Runs the node's log sync against the scripted peer. The pipe holds all that a script
    /// sends, so that the peer finishes also when the node stops reading at a failure, as a
    /// real peer's connection would be closed instead.
    std::pair<LogSyncOutcomeResult, std::vector<TopicLogSyncMessage>> run(Script script) {
        return run(node, std::move(script));
    }
    std::pair<LogSyncOutcomeResult, std::vector<TopicLogSyncMessage>> run(Peer& peer,
                                                                          Script script) {
        auto [node_end, peer_end] = make_stream(1 << 20);
        store::TopicLogs logs{{writer.author().verifying_key(), {writer.log_id()}}};
        auto [outcome, read] = loop.block_on(
            both(run_and_finish(LogSync::run({logs, topic_log_id}, peer.store, *peer.verifiers,
                                             *peer.events, node_end->writer, node_end->reader),
                                node_end->writer),
                 play(*peer_end, std::move(script))));
        return {std::move(outcome), std::move(read)};
    }

    ActorSpawner loop;
    Peer node;
    LogWriter writer{core::SigningKey::from_seed({7}), topic};
    LogWriter other{core::SigningKey::from_seed({8}), topic};
};

TEST_F(LogSyncTest, SendsWhatThePeerLacksAfterItsHeightThenDone) {
    LogWriter log{core::SigningKey::from_seed({7}), topic};
    std::vector<core::Operation> operations;
    for (int i = 0; i < 10; ++i)
        operations.push_back(log.next("op"));
    node.store_operations(operations, topic, loop);
    const auto key = log.author().verifying_key();
    auto [outcome, read] =
        run({{sync(message::Have{{{key, {{log.log_id(), 4}}}}}), sync(message::Done{})}});
    ASSERT_TRUE(outcome) << outcome.error().message();
    ASSERT_EQ(read.size(), 8u); // Have, PreSync, five operations, Done
    EXPECT_EQ(read[0], sync(message::Have{{{key, {{log.log_id(), 9}}}}}));
    std::uint64_t bytes = 0;
    for (int i = 5; i < 10; ++i) {
        EXPECT_EQ(read[i - 3], sync(wire(operations[i])));
        bytes += operations[i].header.to_bytes().size() + operations[i].body->size();
    }
    EXPECT_EQ(read[1], sync(message::PreSync{5, bytes}));
    EXPECT_EQ(read[7], sync(message::Done{}));
    EXPECT_EQ(outcome->counters.sent_operations, 5u);
    EXPECT_EQ(outcome->counters.sent_bytes, bytes);
}

TEST_F(LogSyncTest, ReceivedOperationsAreCountedAndEmittedOnce) {
    const auto first = other.next("one");
    auto [outcome, read] = run({{sync(message::Have{}), sync(message::PreSync{2, 999}),
                                 sync(wire(first)), sync(wire(first)), sync(message::Done{})}});
    ASSERT_TRUE(outcome) << outcome.error().message();
    const auto& counters = outcome->counters;
    EXPECT_EQ(counters.received_operations, 2u) << "a duplicate is counted";
    EXPECT_EQ(counters.incoming_bytes, 999u) << "the announced totals are not checked";
    const auto events = node.take_events(loop);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<sync_event::InitialSyncStarted>(events[0]).counters.incoming_operations, 2u);
    EXPECT_EQ(std::get<sync_event::OperationReceived>(events[1]).operation, first);
    EXPECT_EQ(read.back(), sync(message::Done{})) << "the node had nothing: Done for PreSync";
}

TEST_F(LogSyncTest, ForgedOperationsAreNeitherReportedNorTrusted) {
    const auto genuine = other.next("cell");
    auto bad_signature = wire(genuine);
    auto tampered = genuine.header;
    tampered.timestamp += 1; // the signature no longer covers it
    bad_signature.header = tampered.to_bytes();
    auto bad_body = wire(genuine);
    bad_body.body = platform::Bytes{'x'};
    LogWriter elsewhere{core::SigningKey::from_seed({8}), core::Topic({0x99})};
    const struct {
        const char* name;
        message::Operation operation;
        std::string text;
    } cases[] = {
        {"signature", bad_signature, "signature does not match claimed public key"},
        {"body", bad_body, "payload hash and size do not match given body"},
        {"log id", wire(elsewhere.next("cell")),
         "operation belongs to another log than it was given for"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer;
        auto [outcome, read] = run(peer, {{sync(message::Have{}), sync(message::PreSync{1, 1}),
                                           sync(c.operation), sync(message::Done{})}});
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(), "log sync received invalid operation: " + c.text);
        EXPECT_TRUE(received_operations(peer.take_events(loop)).empty());
    }
}

TEST_F(LogSyncTest, OperationsGoOutInTheOrderReadUntilOneFailsItsChecks) {
    // More than one batch of checks, so that the reading runs ahead of the checking.
    constexpr std::size_t sent = 3 * LogSync::check_batch;
    constexpr std::size_t forged_at = 2 * LogSync::check_batch + 7;
    Script script{{sync(message::Have{}), sync(message::PreSync{sent, 1})}};
    std::vector<core::Operation> genuine;
    for (std::size_t i = 0; i < sent; ++i) {
        genuine.push_back(other.next("cell " + std::to_string(i)));
        auto on_wire = wire(genuine.back());
        if (i == forged_at)
            on_wire.body = platform::Bytes{'x'};
        script.send.push_back(sync(on_wire));
    }
    script.send.push_back(sync(message::Done{}));
    auto [outcome, read] = run(std::move(script));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(), "log sync received invalid operation: payload hash and "
                                         "size do not match given body");
    const auto events = node.take_events(loop);
    const std::vector<core::Operation> before(genuine.begin(), genuine.begin() + forged_at);
    EXPECT_EQ(received_operations(events), before);
    // Each event counts what had been received when its operation was read, however far the
    // reading had gone on by the time it went out.
    std::uint64_t position = 0;
    for (const auto& event : events) {
        if (const auto* received = std::get_if<sync_event::OperationReceived>(&event))
            EXPECT_EQ(received->counters.received_operations, ++position);
    }
}

TEST_F(LogSyncTest, HostilePeersEndTheRunWithAnError) {
    // An item that announces more bytes than any message may hold is refused before it is
    // buffered; totals at the limit of their type are taken as they are, and counted as they
    // arrive without wrapping.
    const auto max = std::numeric_limits<std::uint64_t>::max();
    const auto one = other.next("x");
    auto [huge_totals, read] = run({{sync(message::Have{}), sync(message::PreSync{max, max}),
                                     sync(wire(one)), sync(message::Done{})}});
    ASSERT_TRUE(huge_totals) << huge_totals.error().message();
    EXPECT_EQ(huge_totals->counters.incoming_bytes, max);

    const struct {
        const char* name;
        Script script;
        std::string text;
    } cases[] = {
        {"ends before Have", {{}, 1}, "remote unexpectedly closed stream during initial sync"},
        {"ends before Done",
         {{sync(message::Have{}), sync(message::PreSync{1, 1})}},
         "remote unexpectedly closed stream during initial sync"},
        {"totals in the exchange",
         {{sync(message::Have{}), sync(message::PreSync{1, 1}), sync(message::PreSync{1, 1})}},
         "log sync received unexpected protocol message: pre_sync"},
        {"live during the log sync",
         {{sync(message::Have{}), topic_log_sync_message::Close{}}},
         "log sync error receiving from message stream: MessageStream(\"non-protocol message "
         "received\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [outcome, ignored] = run(c.script);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(), c.text);
    }
}

TEST_F(LogSyncTest, AnItemLargerThanAnyMessageFailsTheStreamAtOnce) {
    auto [node_end, peer_end] = make_stream(1 << 16);
    // A map whose "value" is a byte string of 4 GiB: only its head is ever sent.
    const platform::Bytes head{0xa2, 0x64, 't', 'y', 'p', 'e', 0x64, 'S',  'y',  'n',  'c',
                               0x65, 'v',  'a', 'l', 'u', 'e', 0x5a, 0xff, 0xff, 0xff, 0xff};
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    auto hostile = [](StreamEnd& end, platform::Bytes bytes) -> Task<bool> {
        co_await end.reader.next(); // the node's Have
        auto wrote = co_await end.out->write(bytes);
        co_await end.out->flush();
        co_return wrote.has_value();
    };
    auto [outcome, wrote] =
        loop.block_on(both(LogSync::run({{}, topic_log_id}, node.store, *node.verifiers,
                                        *node.events, node_end->writer, node_end->reader),
                           hostile(*peer_end, head)));
    ASSERT_TRUE(wrote);
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.error().message().find("TooLarge"), std::string::npos)
        << outcome.error().message();
}

TEST_F(LogSyncTest, APeerThatNeverSendsDoneIsDroppedWhenTheInitialSyncTimesOut) {
    auto [node_end, peer_end] = make_stream(1 << 16);
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    auto silent = [](StreamEnd& end) -> Task<std::size_t> {
        co_await end.writer.send(sync(message::Have{}));
        co_await end.writer.send(sync(message::PreSync{1, 1}));
        // Reads until the node gives up and finishes its stream; sends nothing more.
        std::size_t read = 0;
        for (auto next = co_await end.reader.next(); next && *next;
             next = co_await end.reader.next())
            ++read;
        co_return read;
    };
    TopicLogSyncConfig config{std::nullopt, node.store, *node.events, node.verifiers, topic};
    config.initial_sync_timeout = std::chrono::milliseconds(50);
    auto [outcome, read] =
        loop.block_on(both(TopicLogSync::run(std::move(config), node_end->writer, node_end->reader),
                           silent(*peer_end)));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(), "initial sync did not finish within its time limit");
    EXPECT_EQ(read, 2u); // Have and Done, then the end of the stream
    EXPECT_EQ(node.take_events(loop).back(),
              SyncEvent{sync_event::SyncFailed{outcome.error().message()}});
}

TEST_F(LogSyncTest, DoneIsSentOnceWhenTheRangesReadAsEmpty) {
    // The heights named a log whose operations were gone by the time its size was read.
    LogSyncSide side(topic_log_id, 16);
    const auto key = writer.author().verifying_key();
    side.have({{key, {{topic_log_id, 3}}}});
    ASSERT_TRUE(side.received_have(LogSyncMessage{message::Have{}}));
    ASSERT_EQ(side.to_send().size(), 1u);
    const std::optional<store::LogSize> sizes[] = {std::nullopt};
    EXPECT_EQ(side.announce(sizes), LogSyncMessage{message::Done{}});
    EXPECT_TRUE(side.to_send().empty()) << "nothing is sent after Done";
    EXPECT_FALSE(side.finish_sending()) << "Done goes out once";
}

TEST_F(LogSyncTest, RangesFollowTheComparisonOfHeights) {
    const auto key = writer.author().verifying_key();
    const auto other_key = other.author().verifying_key();
    const core::LogId second_log({0x02});
    LogSyncSide side(topic_log_id, 16);
    side.have({{key, {{topic_log_id, 9}, {second_log, 3}}}, {other_key, {{topic_log_id, 2}}}});
    // The peer holds less of one log, lacks the other, holds more of the other author's.
    ASSERT_TRUE(side.received_have(LogSyncMessage{
        message::Have{{{key, {{topic_log_id, 4}}}, {other_key, {{topic_log_id, 5}}}}}}));
    EXPECT_EQ(side.to_send(),
              (ToSendMap{{key, {{topic_log_id, {4, 9}}, {second_log, {std::nullopt, 3}}}}}));
}

} // namespace
} // namespace corvane::sync
