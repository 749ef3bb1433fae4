/*
 * Opens topic streams on loopback nodes and checks what reaches the client's callback, in which
 * order, and how far the stored cursor has moved. An operation is published through a stream,
 * delivered to a callback that records it, and acknowledged either by the node's policy or by the
 * test. The callback is called outside the test's thread, so the tests wait on its recording
 * before they compare anything. Cursor checks bypass the facade and read the node's store
 * directly.
 */
#include "corvane/core/topic_log.hpp"
#include "facade_nodes.hpp"
#include "platform/runtime/loop.hpp"
#include "support/test_namespace.hpp"

#include <future>
#include <gtest/gtest.h>

namespace corvane_ffi {
namespace {

using testing::Recording;
using testing::value_of;

/// How far the stream's stored cursor has acknowledged `author`'s log on `topic`; none when it
/// holds nothing of that log.
std::optional<std::uint64_t> acknowledged(const Node& node, const Topic& topic,
                                          const VerifyingKey& author) {
    // The query runs on a loop of its own, so this can be called from the test as well as from
    // inside a callback.
    platform::runtime::ActorSpawner loop;
    auto store = node.engine().node.store();
    auto cursor = loop.block_on(
        store.on_pool([name = topic.to_hex()](corvane::store::StoreConnection& connection) {
            return connection.select_cursor(name);
        }));
    // A failed query also returns none, but marks the test as failed first, so a test that expects
    // none cannot pass because of it.
    if (!cursor) {
        ADD_FAILURE() << cursor.error().message();
        return std::nullopt;
    }
    // The state is a map of maps: author, then log id, then the sequence number reached. The log
    // id is derived from the topic. A miss at either level means that nothing of this log is
    // acknowledged, which differs from 0, the first operation.
    const auto of_author = cursor->state.find(engine_value(author));
    if (of_author == cursor->state.end())
        return std::nullopt;
    const auto of_log = of_author->second.find(corvane::core::topic_log_id(engine_value(topic)));
    if (of_log == of_author->second.end())
        return std::nullopt;
    return of_log->second;
}

/// One call of a callback, as the test looks at it afterwards.
struct Call {
    std::string kind; // "operation", "event" or "error"
    std::string text; // the message, the event's case, or the error's display form
    // Set for "operation" alone, like the source below; null for the other kinds.
    std::shared_ptr<ProcessedOperation> processed;
    std::optional<Source> source;
    // Set for "event" alone.
    std::optional<StreamEvent> event;
};

// Turns the three callback methods into one list of calls, so that a test can check the order
// between events and operations as well as within each.
class RecordingCallback : public TopicStreamCallback {
public:
    void on_event(StreamEvent event) override {
        // The text is the index of the event's variant, enough to tell the cases apart in a list;
        // the event is kept whole for tests that need its fields.
        calls.add({"event", std::to_string(event.value.index()), nullptr, std::nullopt, event});
    }
    void on_error(StreamError error) override { calls.add({"error", error.display()}); }
    void on_operation(std::shared_ptr<ProcessedOperation> processed, Source source) override {
        const auto message = processed->message();
        // The delivered object is kept alive here, so that a test can acknowledge it after the
        // callback has returned.
        calls.add({"operation", std::string(message.begin(), message.end()), processed, source});
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& call : calls.entries())
            if (call.kind == "operation")
                texts.push_back(call.text);
        return texts;
    }
    // Waits for at least `count` operations; events and errors do not count. Since more may have
    // arrived, tests that need the exact list compare messages() afterwards.
    bool has_messages(std::size_t count) {
        return calls.wait_for([&](const std::vector<Call>& entries) {
            return std::count_if(entries.begin(), entries.end(), [](const Call& call) {
                       // count_if returns a signed number, hence the cast of the unsigned `count`
                       // for the comparison.
                       return call.kind == "operation";
                   }) >= static_cast<std::ptrdiff_t>(count);
        });
    }

    Recording<Call> calls;
};

platform::Bytes bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

class FacadeTopicStream : public ::testing::Test {
protected:
    // The fixture keeps the node for the rest of the test. A node that failed to start is returned
    // as null, so callers check the pointer before they use it.
    std::shared_ptr<Node> node_with(AckPolicy policy) {
        nodes_.push_back(testing::loopback_node(policy));
        return nodes_.back();
    }
    // Each stream of a test is opened on the fixture's one topic. Several streams on one node
    // therefore read the same logs, and differ in where they start and in their callback.
    std::shared_ptr<TopicStream> open(const std::shared_ptr<Node>& node, StreamFrom from,
                                      std::shared_ptr<TopicStreamCallback> callback) {
        auto stream = value_of(node->stream_from(*topic_, std::move(from), std::move(callback)));
        EXPECT_TRUE(stream);
        return stream;
    }
    // Waits for the publish to complete and returns the operation's hash, so consecutive calls
    // append in the order written.
    std::shared_ptr<Hash> publish(TopicStream& stream, std::string_view message) {
        return value_of(stream.publish(bytes(message)));
    }

    // googletest builds a new fixture for each test, so each gets its own random topic.
    std::shared_ptr<Topic> topic_ = Topic::random();
    std::vector<std::shared_ptr<Node>> nodes_;
};

TEST_F(FacadeTopicStream, FromStartItReplaysWhatIsStoredOwnAndSyncedThenDeliversWhatIsNew) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    auto here = node_with(AckPolicy::Automatic);
    auto there = node_with(AckPolicy::Automatic);
    ASSERT_TRUE(here && there);
    // Takes the nodes from nodes_, so both must have been started through node_with() before.
    testing::share_topic(nodes_, *topic_);
    auto first = std::make_shared<RecordingCallback>();
    auto theirs = std::make_shared<RecordingCallback>();
    auto first_stream = open(here, StreamFrom{StreamFrom::Frontier{}}, first);
    auto their_stream = open(there, StreamFrom{StreamFrom::Frontier{}}, theirs);
    publish(*their_stream, "theirs");
    // An operation of the other node can reach this callback by sync alone, so waiting here proves
    // the exchange before the local one is published.
    ASSERT_TRUE(first->has_messages(1)) << "nothing came over from the other node";
    publish(*first_stream, "mine");
    ASSERT_TRUE(first->has_messages(2));
    // The same stream names two sources: what came from the other node and what was published
    // here.
    for (const auto& call : first->calls.entries()) {
        if (call.text == "theirs")
            EXPECT_TRUE(std::holds_alternative<Source::SyncSession>(call.source->value));
        if (call.text == "mine")
            EXPECT_TRUE(std::holds_alternative<Source::LocalStore>(call.source->value));
    }

    // Both operations have been delivered on this node by now, so a stream from the start has two
    // to replay. "theirs" came by sync the first time; the replay reads it from the store and
    // names that as its source.
    auto replaying = std::make_shared<RecordingCallback>();
    auto replayed = open(here, StreamFrom{StreamFrom::Start{}}, replaying);
    ASSERT_TRUE(replaying->has_messages(2));
    publish(*replayed, "new");
    ASSERT_TRUE(replaying->has_messages(3));

    auto messages = replaying->messages();
    // The replay order between two authors is not fixed, so the first two are sorted: "theirs",
    // "mine", "new" becomes "mine", "theirs", "new". The third is left in place, because "new" has
    // to come after the replay.
    std::sort(messages.begin(), messages.begin() + 2);
    EXPECT_EQ(messages, (std::vector<std::string>{"mine", "theirs", "new"}));
    const auto calls = replaying->calls.entries();
    ASSERT_EQ(calls.front().kind, "event");
    const auto& started = std::get<StreamEvent::ReplayStarted>(calls.front().event->value);
    EXPECT_EQ(started.total_operations, 2u);
    // Index 3 follows from the order: ReplayStarted at 0, the two stored operations at 1 and 2,
    // ReplayEnded at 3, and "new" after it.
    EXPECT_TRUE(std::holds_alternative<StreamEvent::ReplayEnded>(calls.at(3).event->value));
    for (const auto& call : calls)
        if (call.kind == "operation")
            EXPECT_TRUE(std::holds_alternative<Source::LocalStore>(call.source->value));
    EXPECT_TRUE(replaying->calls.calls_were_one_at_a_time_on_one_thread());
    EXPECT_EQ(replayed->topic()->to_hex(), topic_->to_hex());
}

/// Reads the stored cursor from inside the callback, where an automatic acknowledgement must
/// have written it already.
class CursorReadingCallback : public RecordingCallback {
public:
    CursorReadingCallback(std::shared_ptr<Node> node, std::shared_ptr<Topic> topic)
        : node_(std::move(node)), topic_(std::move(topic)) {}
    void on_operation(std::shared_ptr<ProcessedOperation> processed, Source source) override {
        // The cursor is read before the base class records the call. has_messages() waits on the
        // base's record, so once it reports two messages, `seen` holds two entries as well.
        // `processed` is moved from last, since the lines before still read it.
        seen.add({processed->processed()->header()->seq_num(),
                  acknowledged(*node_, *topic_, *processed->author())});
        RecordingCallback::on_operation(std::move(processed), std::move(source));
    }
    // Pairs of the operation's sequence number and the cursor's position at the moment of its
    // call.
    Recording<std::pair<std::uint64_t, std::optional<std::uint64_t>>> seen;

private:
    std::shared_ptr<Node> node_;
    std::shared_ptr<Topic> topic_;
};

TEST_F(FacadeTopicStream, UnderAutomaticTheCursorIsWrittenBeforeTheCallbackSeesTheOperation) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    auto node = node_with(AckPolicy::Automatic);
    ASSERT_TRUE(node);
    auto callback = std::make_shared<CursorReadingCallback>(node, topic_);
    auto stream = open(node, StreamFrom{StreamFrom::Start{}}, callback);
    publish(*stream, "a");
    publish(*stream, "b");
    ASSERT_TRUE(callback->has_messages(2));
    const auto seen = callback->seen.entries();
    ASSERT_EQ(seen.size(), 2u);
    // The run task may have acknowledged the next operation too by the time the callback reads.
    for (const auto& [seq_num, acked] : seen) {
        ASSERT_TRUE(acked);
        // For sequence number 0 the cursor may read 0 or already 1, and both pass. A 0 read during
        // the call for operation 1 would mean that the callback ran before the acknowledgement.
        EXPECT_GE(*acked, seq_num);
    }
}

TEST_F(FacadeTopicStream, UnderExplicitBothAcknowledgementsMoveTheCursorAndOnlyForward) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    auto node = node_with(AckPolicy::Explicit);
    ASSERT_TRUE(node);
    auto callback = std::make_shared<RecordingCallback>();
    auto stream = open(node, StreamFrom{StreamFrom::Start{}}, callback);
    const auto first = publish(*stream, "a");
    const auto second = publish(*stream, "b");
    ASSERT_TRUE(callback->has_messages(2));
    const auto author = node->id();
    // Both operations were delivered, yet the cursor has no entry for the log: under this policy
    // delivery alone acknowledges nothing. A 0 here would already mean that "a" was acknowledged.
    EXPECT_EQ(acknowledged(*node, *topic_, *author), std::nullopt);

    // By the delivered object, which needs no delivery task.
    const auto delivered = callback->calls.entries().at(0).processed;
    EXPECT_EQ(delivered->id()->to_hex(), first->to_hex());
    // ack() gives a future that finish() has to drive; std::monostate is its success, which
    // carries no value.
    ASSERT_TRUE(std::holds_alternative<std::monostate>(testing::finish(delivered->ack())));
    EXPECT_EQ(acknowledged(*node, *topic_, *author), 0u);
    // By hash, through the stream's delivery task.
    ASSERT_TRUE(std::holds_alternative<std::monostate>(testing::finish(stream->ack(*second))));
    EXPECT_EQ(acknowledged(*node, *topic_, *author), 1u);
    // Never back, and a hash the store does not hold changes nothing.
    ASSERT_TRUE(std::holds_alternative<std::monostate>(testing::finish(delivered->ack())));
    ASSERT_TRUE(std::holds_alternative<std::monostate>(
        testing::finish(stream->ack(*Hash::digest(bytes("never published"))))));
    // Acknowledging "a", number 0, after "b", number 1, would show up here as a step back to 0.
    EXPECT_EQ(acknowledged(*node, *topic_, *author), 1u);
}

TEST_F(FacadeTopicStream, AThrowingCallbackStopsItsOwnStreamAndNoOther) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    struct Throwing : RecordingCallback {
        void on_operation(std::shared_ptr<ProcessedOperation> processed, Source source) override {
            // Recorded before the throw, so the call that failed still appears in messages().
            RecordingCallback::on_operation(std::move(processed), std::move(source));
            throw std::runtime_error("the client failed");
        }
    };
    auto node = node_with(AckPolicy::Automatic);
    ASSERT_TRUE(node);
    auto throwing = std::make_shared<Throwing>();
    auto steady = std::make_shared<RecordingCallback>();
    auto stopped = open(node, StreamFrom{StreamFrom::Frontier{}}, throwing);
    auto going = open(node, StreamFrom{StreamFrom::Frontier{}}, steady);
    // Each stream delivers what the node publishes through it.
    publish(*stopped, "a");
    // "b" is published after the operation whose callback throws, so it must stay out of the
    // throwing callback's list.
    publish(*stopped, "b");
    publish(*going, "c");
    publish(*going, "d");
    ASSERT_TRUE(steady->has_messages(2));
    // Two streams on the same node and topic: neither callback is given what was published through
    // the other stream.
    EXPECT_EQ(steady->messages(), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(throwing->messages(), std::vector<std::string>{"a"});

    // Its delivery task, which serves acknowledgements by hash, is gone with it: the call says
    // so instead of waiting.
    const auto gone = testing::finish(stopped->ack(*Hash::digest(bytes("a"))));
    ASSERT_TRUE(std::holds_alternative<InternalFailure>(gone));
    // Compared as a prefix, which leaves the rest of the message open.
    EXPECT_EQ(std::get<InternalFailure>(gone).message().rfind(
                  "internal task runs until whole type was dropped", 0),
              0u);
    // Publishing through it goes on, as does the other stream.
    EXPECT_TRUE(publish(*stopped, "e"));
    // "f" arrives at the other stream as its third message, while the throwing callback still
    // shows nothing but "a".
    publish(*going, "f");
    ASSERT_TRUE(steady->has_messages(3));
    EXPECT_EQ(throwing->messages(), std::vector<std::string>{"a"});
}

TEST_F(FacadeTopicStream, AReleasedStreamCallsNoMoreOnceTheRunningCallHasReturned) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    /// Holds the facade's thread in the replay's first event until the test lets it go, and
    /// tells when the stream has let go of it.
    struct Holding : TopicStreamCallback {
        // Signals that the call has begun, then blocks the calling thread. A promise can be
        // fulfilled once, so this serves a single event: a second one would make set_value()
        // throw.
        void on_event(StreamEvent) override {
            calls->add("event");
            entered.set_value();
            release.get_future().wait();
        }
        void on_error(StreamError) override { calls->add("error"); }
        void on_operation(std::shared_ptr<ProcessedOperation>, Source) override {
            calls->add("operation");
        }
        // Runs when the last reference goes, so `gone` tells when neither the test nor the stream
        // holds the object any more.
        ~Holding() override { gone->set_value(); }

        // These two are shared so that the test can read them after the object is destroyed. The
        // two promises below are needed only while the object lives.
        std::shared_ptr<Recording<std::string>> calls = std::make_shared<Recording<std::string>>();
        std::shared_ptr<std::promise<void>> gone = std::make_shared<std::promise<void>>();
        std::promise<void> entered;
        std::promise<void> release;
    };
    auto node = node_with(AckPolicy::Automatic);
    ASSERT_TRUE(node);
    // Stores the two operations that the held stream has to replay; its own callback is not looked
    // at.
    auto writer =
        open(node, StreamFrom{StreamFrom::Frontier{}}, std::make_shared<RecordingCallback>());
    publish(*writer, "a");
    publish(*writer, "b");

    auto holding = std::make_shared<Holding>();
    // Taken out now, because `holding` is reset before they are read.
    const auto calls = holding->calls;
    auto gone = holding->gone->get_future();
    auto held = open(node, StreamFrom{StreamFrom::Start{}}, holding);
    // Without this wait the stream could be released before its first call, and the recording
    // would be empty instead of holding one event.
    ASSERT_EQ(holding->entered.get_future().wait_for(testing::patience), std::future_status::ready);
    // The order matters. The stream is released while its callback is still blocked, then the call
    // may return, and then the test gives up its own reference. With that reference kept, the
    // destructor would not run and `gone` would never become ready.
    held.reset();
    holding->release.set_value();
    holding.reset();

    // The client's object goes with the stream's delivery, after its last call: the stored
    // operations queued behind the event never reached it.
    ASSERT_EQ(gone.wait_for(testing::patience), std::future_status::ready);
    // One event and no "operation": the replay of "a" and "b" was dropped with the stream.
    EXPECT_EQ(calls->entries(), std::vector<std::string>{"event"});
}

TEST_F(FacadeTopicStream, PublishAndPruneReturnTheHashOfTheOperationTheyMade) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    auto node = node_with(AckPolicy::Automatic);
    ASSERT_TRUE(node);
    auto callback = std::make_shared<RecordingCallback>();
    auto stream = open(node, StreamFrom{StreamFrom::Frontier{}}, callback);
    // The three calls make operations 0, 1 and 2 of one log: "a", a prune without a body and a
    // prune with "b".
    const auto published = publish(*stream, "a");
    const auto pruned_bare = value_of(stream->prune(std::nullopt));
    // The view points into a temporary buffer, which lives until the end of this full expression.
    // value_of() finishes the call within it, so the view must not be stored and used later.
    const auto pruned = value_of(stream->prune(platform::ByteView(bytes("b"))));
    ASSERT_TRUE(published && pruned_bare && pruned);
    // The prune without a message has no body and is not delivered.
    ASSERT_TRUE(callback->has_messages(2));
    EXPECT_EQ(callback->messages(), (std::vector<std::string>{"a", "b"}));

    const auto calls = callback->calls.entries();
    // The indexes count calls of any kind, so they hold as long as no event or error was recorded
    // before the two operations.
    const auto& first = calls.at(0).processed;
    const auto& last = calls.at(1).processed;
    EXPECT_EQ(first->id()->to_hex(), published->to_hex());
    EXPECT_EQ(first->processed()->header()->hash()->to_hex(), published->to_hex());
    EXPECT_EQ(last->id()->to_hex(), pruned->to_hex());
    const auto header = last->processed()->header();
    EXPECT_TRUE(header->prune_flag());
    ASSERT_TRUE(header->backlink());
    // The backlink of "b" is the bare prune's hash, not that of "a": an operation that is not
    // delivered still takes its place in the log.
    EXPECT_EQ((*header->backlink())->to_hex(), pruned_bare->to_hex());
    EXPECT_TRUE(last->processed()->is_completed());
    EXPECT_EQ(last->author()->to_hex(), node->id()->to_hex());
    EXPECT_EQ(last->topic()->to_hex(), topic_->to_hex());
}

} // namespace
} // namespace corvane_ffi
