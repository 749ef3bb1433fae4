// A sync session and the protocol handler between two endpoints in the test's network namespace.

#include "corvane/net/endpoint/endpoint_node.hpp"
#include "corvane/net/gossip/recorder.hpp"
#include "corvane/net/sync/log_sync_protocol.hpp"
#include "corvane/net/sync/supervising_parent.hpp"
#include "corvane/net/sync/sync_protocol_handler.hpp"
#include "corvane/net/sync/sync_session.hpp"
#include "corvane/sync/protocols/topic_handshake.hpp"
#include "support/operations.hpp"
#include "support/stored_operations.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

namespace rt = platform::runtime;
using testing::EndpointNode;
using testing::patience;

const core::Topic topic({0x42});

using Children = testing::SupervisingParent<SyncSession, EndpointApi>;

/// One node's side of a sync: its store, and an event channel whose events it keeps.
struct SyncSide {
    // Without live mode the input stays empty. With it, the side's single receiver is moved into
    // the configuration, so one side can give out only one live configuration.
    sync::TopicLogSyncConfig config(bool live_mode = false) {
        std::optional<rt::QueueReceiver<sync::LiveItem>> live_input;
        if (live_mode)
            live_input.emplace(std::move(live->second));
        return {std::move(live_input), store, events.first, verifiers, topic};
    }
    // Takes events until none comes for 100 milliseconds or the channel gives no more, and counts
    // the received operations among them. Counted events are used up, so a second call starts from
    // zero.
    std::size_t received() {
        std::size_t count = 0;
        for (;;) {
            auto event = loop.block_on(
                rt::with_timeout(events.second.receive(), std::chrono::milliseconds(100)));
            if (!event || !*event)
                return count;
            count += std::holds_alternative<sync::sync_event::OperationReceived>(**event);
        }
    }

    rt::ActorSpawner loop;
    store::SqliteStore store = *store::SqliteStore::open({});
    std::shared_ptr<rt::WorkerPool> verifiers = std::make_shared<rt::WorkerPool>(2);
    // The events are read only after the sync is over, so the channel has to hold a whole run:
    // 2000 operations and the events around them fit in 8192, whereas a smaller channel would lose
    // some and make the count fall short.
    std::pair<sync::SyncEventSender, rt::BroadcastReceiver<sync::SyncEvent>> events =
        rt::make_broadcast<sync::SyncEvent>(8192);
    std::optional<std::pair<rt::QueueSender<sync::LiveItem>, rt::QueueReceiver<sync::LiveItem>>>
        live = rt::make_bounded_queue<sync::LiveItem>(16);
};

/// A peer that takes sync connections by hand: it answers the handshake as told, syncs when
/// told, and reports what happened, last how the connection ended.
class ScriptedPeer : public AlpnHandler {
public:
    enum class Script { answer_topic_with_topic, sync };

    ScriptedPeer(Script script, SyncSide& side, rt::QueueSender<std::string> reports)
        : script_(script), side_(side), reports_(std::move(reports)) {}

    std::string debug_text() const override { return "ScriptedPeer"; }
    rt::Task<platform::Result<void, std::string>>
    accept(platform::quic::Connection connection) override {
        // The handshake has the first stream to itself, and the sync runs on a second one opened
        // after it. Both are accepted here in that order.
        auto first = co_await connection.accept_bi();
        if (!first)
            co_return std::unexpected(first.error().message());
        sync::TopicHandshakeWriter writer(first->send);
        sync::TopicHandshakeReader reader(first->recv);
        // Takes the session's first message and answers with a Topic, which is no valid reply,
        // then leaves it to the session to react.
        if (script_ == Script::answer_topic_with_topic) {
            (void)co_await reader.next();
            (void)co_await writer.send(sync::topic_handshake_message::Topic{topic});
        } else {
            // Nobody reads these events, so the eight places must be enough for the handshake.
            // Binding the receiver to a name keeps the queue open meanwhile.
            auto [events, unread] = rt::make_bounded_queue<sync::TopicHandshakeEvent>(8);
            if (!co_await sync::TopicHandshake::accept(writer, reader, events))
                co_return std::unexpected(std::string("no handshake"));
            auto second = co_await connection.accept_bi();
            if (!second)
                co_return std::unexpected(second.error().message());
            sync::TopicLogSyncWriter sync_writer(second->send);
            sync::TopicLogSyncReader sync_reader(second->recv);
            // Reported as soon as the peer's own side is done and before the wait for the close,
            // so the test sees "synced" ahead of "closed" when both succeed.
            auto synced =
                co_await sync::TopicLogSync::run(side_.config(), sync_writer, sync_reader);
            (void)co_await reports_.send(synced ? "synced" : "failed: " + synced.error().message());
        }
        (void)co_await reports_.send("closed: " + (co_await connection.closed()).message());
        // Reached only once the connection has closed. The script does not close it, so the reason
        // in the last report is the one the session gave.
        co_return platform::Result<void, std::string>{};
    }

private:
    Script script_;
    SyncSide& side_;
    rt::QueueSender<std::string> reports_;
};

class SyncSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The outer run only waits for the test inside its namespace, where the nodes bind.
        outer = !test_support::inside_namespace_with_loopback();
        // Returning here ends only the set-up and not the test, and the optional members stay
        // empty. That is why each test checks `outer` again before it touches a node.
        if (outer)
            return;
        own.emplace();
        peer.emplace();
        auto [sender, receiver] = rt::make_unbounded_queue<rt::SupervisionEvent>();
        ends.emplace(std::move(receiver));
        // The parent gets a pointer to the loop it runs on, since it spawns its sessions there.
        children.emplace(*own->run(
            rt::spawn<Children>(own->loop, rt::Parent::none(), &own->loop, std::move(sender))));
    }

    // Has to run before initiate: it registers the protocol at the peer and makes the two nodes
    // known to each other, without which the session finds no address.
    void script_peer(ScriptedPeer::Script script) {
        auto [sender, receiver] = rt::make_unbounded_queue<std::string>();
        reports.emplace(std::move(receiver));
        peer->register_protocol(
            std::string(log_sync_protocol),
            std::make_shared<ScriptedPeer>(script, peer_side, std::move(sender)));
        testing::introduce(*own, *peer);
    }

    // Spawns a session under the parent and sends it the request without waiting for the outcome,
    // which arrives later through session_end. A failed assertion in here leaves this helper but
    // not the calling test.
    void initiate(core::VerifyingKey node_id, sync::TopicLogSyncConfig config) {
        auto session = own->run(children->call(Children::spawn_with(own->api)));
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->send(sync_session_message::Initiate{
            std::move(config), std::string(log_sync_protocol), node_id, topic, 0,
            rt::make_oneshot<std::monostate>().second}));
    }

    // Gives "nothing" on a time-out or a closed queue, so that a failed comparison prints readable
    // text.
    std::string next_report() {
        auto report = peer->run(rt::with_timeout(reports->receive(), patience));
        return report && *report ? **report : "nothing";
    }

    /// How the session ended, as its parent hears it.
    std::string session_end() {
        // The outer layer is the time-out and the inner one the queue's end. Past both, the prefix
        // tells an error from an orderly stop: a session that stops itself with a reason gives
        // "terminated: " and that reason.
        auto event = own->run(rt::with_timeout(ends->receive(), patience));
        if (!event || !*event)
            return "nothing";
        if (const auto* failed = std::get_if<rt::ChildFailed>(&**event))
            return "failed: " + failed->error.message();
        const auto* ended = std::get_if<rt::ChildTerminated>(&**event);
        return ended ? "terminated: " + ended->reason.value_or("") : "other";
    }

    bool outer = false;
    std::optional<EndpointNode> own;
    std::optional<EndpointNode> peer;
    SyncSide own_side;
    SyncSide peer_side;
    std::optional<rt::ActorRef<Children>> children;
    std::optional<rt::QueueReceiver<rt::SupervisionEvent>> ends;
    std::optional<rt::QueueReceiver<std::string>> reports;
};

TEST_F(SyncSessionTest, ACompletedSessionLeavesThePeerAllItsDataAndItsReasonAndStopsItself) {
    if (outer)
        return;
    // Far more than the peer checks before this side's own sync is over: a close at that moment
    // would cut off what the peer has not read yet.
    constexpr std::size_t log_length = 2000;
    test_support::LogWriter log{core::SigningKey::from_seed({3}), topic};
    std::vector<core::Operation> operations;
    for (std::size_t i = 0; i < log_length; ++i)
        operations.push_back(log.next("a stroke"));
    // Stored before the session starts, so the operations belong to the initial sync and no live
    // mode is needed.
    auto stored = test_support::store_in_topic(own_side.store, operations, topic, own->loop);
    ASSERT_TRUE(stored);
    script_peer(ScriptedPeer::Script::sync);
    initiate(peer->id(), own_side.config());

    EXPECT_EQ(next_report(), "synced");
    // Counted after "synced" has arrived, when the peer's run is over and its events are waiting
    // in the channel.
    EXPECT_EQ(peer_side.received(), log_length);
    // The peer must see the session's own code and reason. A connection that was merely dropped
    // would end with another text.
    EXPECT_EQ(next_report(), "closed: closed by the remote with code 0: sync protocol initiate "
                             "completed");
    // Stopping after success is reported as a termination with a reason, not as a failure.
    EXPECT_EQ(session_end(), "terminated: sync session completed");
}

TEST_F(SyncSessionTest, AHandshakeAnsweredWrongEndsTheSessionWithItsError) {
    if (outer)
        return;
    script_peer(ScriptedPeer::Script::answer_topic_with_topic);
    initiate(peer->id(), own_side.config());
    const auto end = session_end();
    // Only the beginning is compared, so the message may go on with details.
    EXPECT_TRUE(end.starts_with("failed: unexpected handshake message")) << end;
}

TEST_F(SyncSessionTest, AnUnreachableNodeEndsTheSessionWithTheEndpointsError) {
    if (outer)
        return;
    // This key belongs to neither node and is never introduced, so the endpoint has no address to
    // connect to. No script is needed, as the peer takes no part.
    const auto stranger = core::SigningKey::from_seed({99}).verifying_key();
    initiate(stranger, own_side.config());
    const auto end = session_end();
    EXPECT_TRUE(end.find("holds no address") != std::string::npos) << end;
}

/// The protocol handler as the endpoint would call it, with a recorder as the sync manager.
class SyncProtocolHandlerTest : public SyncSessionTest {
protected:
    // The base set-up comes first because it decides `outer` and creates both nodes.
    void SetUp() override {
        SyncSessionTest::SetUp();
        if (outer)
            return;
        auto [sender, receiver] = rt::make_unbounded_queue<SyncManagerMessage>();
        handed.emplace(std::move(receiver));
        // Runs on the peer's loop in place of the sync manager and passes what the handler sends
        // it to `handed`.
        manager.emplace(*peer->run(rt::spawn<Recorder<SyncManagerMessage>>(
            peer->loop, rt::Parent::none(), std::move(sender))));
        auto [taken, connections] = rt::make_unbounded_queue<platform::quic::Connection>();
        incoming.emplace(std::move(connections));
        // Under the sync protocol's name the endpoint gets a handler that merely passes
        // connections on. The test can then call the real handler itself and look at its result,
        // which would otherwise go to the endpoint.
        peer->register_protocol(std::string(log_sync_protocol),
                                std::make_shared<Handing>(std::move(taken)));
        testing::introduce(*own, *peer);
    }

    /// Hands each incoming connection to the test.
    class Handing : public AlpnHandler {
    public:
        explicit Handing(rt::QueueSender<platform::quic::Connection> out) : out_(std::move(out)) {}
        std::string debug_text() const override { return "Handing"; }
        rt::Task<platform::Result<void, std::string>>
        accept(platform::quic::Connection connection) override {
            (void)out_.try_send(std::move(connection));
            // Returns at once, while the connection lives on in the queue until accept_one takes
            // it.
            co_return platform::Result<void, std::string>{};
        }

    private:
        rt::QueueSender<platform::quic::Connection> out_;
    };

    /// The handler's result for the next connection, with its first stream written as `opening`
    /// tells; the test's side keeps its connection meanwhile.
    template <typename Opening> platform::Result<void, std::string> accept_one(Opening opening) {
        // This local variable holds the connecting side's connection until the handler has
        // returned, so a failure comes from the messages or from the silence and not from an early
        // close.
        auto connection = own->run(own->api.connect(peer->id(), std::string(log_sync_protocol)));
        EXPECT_TRUE(connection);
        if (!connection)
            return std::unexpected(std::string("no connection"));
        auto stream = own->run(connection->open_bi());
        EXPECT_TRUE(stream);
        sync::TopicHandshakeWriter writer(stream->send);
        // The whole opening is written before the handler starts, and what was sent waits on the
        // connection. When nothing is written, the handler may not even see the stream, so its
        // time-out has to cover that wait too.
        own->run(opening(writer));
        auto accepted = peer->run(rt::with_timeout(incoming->receive(), patience));
        EXPECT_TRUE(accepted && *accepted);
        SyncProtocolHandler handler{SyncManagerMailbox(*manager)};
        // Moves the connection out of both layers, which the expectation above has checked, and
        // runs the handler to its end on the peer's loop.
        return peer->run(handler.accept(**std::move(accepted)));
    }

    std::optional<rt::ActorRef<Recorder<SyncManagerMessage>>> manager;
    std::optional<rt::QueueReceiver<SyncManagerMessage>> handed;
    std::optional<rt::QueueReceiver<platform::quic::Connection>> incoming;
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
rt::Task<void> send_messages(sync::TopicHandshakeWriter& writer,
                             std::vector<sync::TopicHandshakeMessage> messages) {
    // The list was taken by value and lives in the coroutine's frame, so the callers' temporaries
    // may be gone by the time it runs. The writer is only referred to and must outlast the task,
    // as it does in accept_one.
    for (const auto& message : messages)
        (void)co_await writer.send(message);
}

TEST_F(SyncProtocolHandlerTest, ACompletedHandshakeHandsTheConnectionOver) {
    if (outer)
        return;
    auto accepted = accept_one([](sync::TopicHandshakeWriter& writer) {
        // These two messages are the opening side's full part of the handshake, so they can be
        // written one after the other without waiting for a reply.
        return send_messages(writer, {sync::topic_handshake_message::Topic{topic},
                                      sync::topic_handshake_message::Done{}});
    });
    ASSERT_TRUE(accepted) << accepted.error();
    auto message = peer->run(rt::with_timeout(handed->receive(), patience));
    ASSERT_TRUE(message && *message);
    const auto* accept = std::get_if<sync_manager_message::Accept>(&**message);
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->topic, topic);
    // The messages name only the topic, so the node's id has to come from the connection itself.
    EXPECT_EQ(accept->node_id, own->id());
}

TEST_F(SyncProtocolHandlerTest, AFailedOrSilentHandshakeHandsNothingOver) {
    if (outer)
        return;
    struct Case {
        std::string name;
        std::vector<sync::TopicHandshakeMessage> messages;
        std::string error;
    };
    // Each case gives the messages of the opening side and a part of the error the handler must
    // return.
    const std::vector<Case> cases{
        {"done first", {sync::topic_handshake_message::Done{}}, "unexpected handshake message"},
        {"topic twice",
         {sync::topic_handshake_message::Topic{topic}, sync::topic_handshake_message::Topic{topic}},
         "unexpected handshake message"},
        // A peer that says nothing holds the handler only for its time-out.
        {"silent", {}, "elapsed"},
    };
    // Each case gets a new connection, but they share the recorder, so the single check after the
    // loop covers them all.
    for (const auto& c : cases) {
        auto accepted = accept_one(
            [&](sync::TopicHandshakeWriter& writer) { return send_messages(writer, c.messages); });
        ASSERT_FALSE(accepted) << c.name;
        EXPECT_NE(accepted.error().find(c.error), std::string::npos)
            << c.name << ": " << accepted.error();
    }
    // Nothing may have reached the manager, so here the time-out is the expected result.
    EXPECT_FALSE(peer->run(rt::with_timeout(handed->receive(), std::chrono::milliseconds(100))));
}

} // namespace
} // namespace corvane::net
