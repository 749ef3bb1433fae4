/*
 * Runs a whole gossip session with its workers against a detached topic, so the test plays the
 * overlay on one side and reads what the manager would get on the other. A supervisor actor spawns
 * the session as its child, because the reason a session ended is told to its parent. Events go in
 * through `layer.events` and come out as manager messages in `reports`, while endings come out in
 * `supervision`. Both are unbounded queues that the tests read by blocking.
 */
#include "corvane/core/signing_key.hpp"
#include "corvane/net/address_book/address_book_discovery.hpp"
#include "corvane/net/gossip/gossip_session.hpp"
#include "corvane/net/gossip/recorder.hpp"
#include "platform/overlay/detached_topic.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

namespace rt = platform::runtime;
namespace overlay = platform::overlay;

const core::VerifyingKey own_id = core::SigningKey::from_seed({1}).verifying_key();
const core::Topic topic({7});

// Peers come from signing keys, so each id has a node id to convert back to. Seed 1 is taken by
// `own_id`.
PeerId peer(std::uint8_t seed) {
    return endpoint_id_of(core::SigningKey::from_seed({seed}).verifying_key());
}

/// Spawns the session under test as its child and hands the test what supervision tells.
class Supervisor {
public:
    // The session is spawned inside the supervisor, so the test has to ask for its reference by
    // message.
    struct SessionOf {
        rt::Reply<rt::ActorRef<GossipSession>> reply;
    };
    using Message = std::variant<SessionOf>;

    // The arguments hold things that can be handed over once only, such as the event stream and
    // the publish queue. They sit in a shared optional so that `start` can move them out, which
    // makes them good for a single start.
    Supervisor(std::shared_ptr<std::optional<GossipSessionArgs>> args,
               rt::QueueSender<rt::SupervisionEvent> events)
        : args_(std::move(args)), events_(std::move(events)) {}

    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    rt::Task<rt::ActorResult> start(rt::ActorContext<Supervisor>& context) {
        // Spawning with this context as parent is what routes the session's supervision events to
        // `on_supervision`. `session_` must be set here, since the `SessionOf` handler
        // dereferences it unchecked.
        session_.emplace(*co_await rt::spawn<GossipSession>(*(*args_)->spawner, context.as_parent(),
                                                            *std::move(*args_)));
        co_return rt::ActorResult{};
    }
    rt::Task<rt::ActorResult> handle(SessionOf request) {
        (void)std::move(request.reply).send(*session_);
        co_return rt::ActorResult{};
    }
    // Events are passed on unfiltered, the child's start included; `next_end` does the sorting
    // out.
    rt::Task<rt::ActorResult> on_supervision(
        rt::SupervisionEvent event,
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
        rt::ActorContext<Supervisor>&) {
        (void)co_await events_.send(std::move(event));
        co_return rt::ActorResult{};
    }

private:
    std::shared_ptr<std::optional<GossipSessionArgs>> args_;
    rt::QueueSender<rt::SupervisionEvent> events_;
    std::optional<rt::ActorRef<GossipSession>> session_;
};

class GossipSessionTest : public testing::Test {
protected:
    void SetUp() override {
        auto book = *loop.block_on(
            rt::spawn<AddressBookActor>(loop, rt::Parent::none(), *store::SqliteStore::open({})));
        auto manager = *loop.block_on(
            rt::spawn<Recorder<GossipManagerMessage>>(loop, rt::Parent::none(), reports.first));
        auto [publish_sender, publish_queue] = rt::make_bounded_queue<platform::Bytes>(4);
        // The fixture keeps the sending half, so resetting `publish` closes the queue the listener
        // reads from.
        publish.emplace(std::move(publish_sender));
        // The oneshot's sending half dies at the end of this statement, so the session holds a
        // gate whose signal was dropped rather than one that stays shut. The session and its
        // workers get `children` as spawner, apart from the `loop` that runs the supervisor, the
        // address book and the manager.
        auto args = std::make_shared<std::optional<GossipSessionArgs>>(GossipSessionArgs{
            topic, own_id, AddressBook(book), std::move(layer.subscription.events),
            layer.subscription.sender, std::move(publish_queue),
            rt::make_oneshot<std::monostate>().second, GossipManagerMailbox(manager), &children});
        supervisor.emplace(*loop.block_on(
            rt::spawn<Supervisor>(loop, rt::Parent::none(), std::move(args), supervision.first)));
        session.emplace(*loop.block_on(supervisor->call(Supervisor::SessionOf{{}})));
    }

    GossipManagerMessage next_report() { return *loop.block_on(reports.second.receive()); }
    /// The next supervision event that is not a child's start.
    rt::SupervisionEvent next_end() {
        // The session's start is reported before its end, so the first event read is not the one
        // wanted.
        while (true) {
            auto event = *loop.block_on(supervision.second.receive());
            if (!std::holds_alternative<rt::ChildStarted>(event))
                return event;
        }
    }

    // The two spawners are declared first and so destroyed last, after the actor references and
    // queues below them.
    rt::ActorSpawner loop;
    rt::ActorSpawner children;
    overlay::DetachedTopic layer = overlay::detached_topic(4096, 64);
    std::pair<rt::QueueSender<GossipManagerMessage>, rt::QueueReceiver<GossipManagerMessage>>
        reports = rt::make_unbounded_queue<GossipManagerMessage>();
    std::pair<rt::QueueSender<rt::SupervisionEvent>, rt::QueueReceiver<rt::SupervisionEvent>>
        supervision = rt::make_unbounded_queue<rt::SupervisionEvent>();
    std::optional<GossipPublishSender> publish;
    std::optional<rt::ActorRef<Supervisor>> supervisor;
    std::optional<rt::ActorRef<GossipSession>> session;
};

TEST_F(GossipSessionTest, EventsReachTheManagerAsNodeIdsAndCopiesWithTheirScope) {
    // A neighbour has to come first: the receiver passes nothing on until the topic is joined.
    ASSERT_TRUE(layer.events.send(overlay::event::NeighborUp{peer(3)}));
    const auto joined = std::get<gossip_manager_message::Joined>(next_report());
    EXPECT_EQ(joined.session_id, session->id());
    EXPECT_EQ(joined.peers, std::vector{node_id_of(peer(3))});
    EXPECT_EQ(joined.topic, topic);

    const auto content = std::make_shared<const platform::Bytes>(platform::Bytes{1, 2});
    ASSERT_TRUE(layer.events.send(overlay::event::Lagged{}));
    ASSERT_TRUE(
        layer.events.send(overlay::event::Received{content, overlay::Neighbors{}, peer(3)}));
    // The lag notice goes nowhere: the next report is the message.
    const auto received = std::get<gossip_manager_message::Received>(next_report());
    EXPECT_EQ(received.content, *content);
    // Different data pointers prove that the manager got its own copy and not a view into the
    // overlay's shared buffer.
    EXPECT_NE(received.content.data(), content->data());
    EXPECT_EQ(received.delivered_from, node_id_of(peer(3)));
    EXPECT_TRUE(std::holds_alternative<overlay::Neighbors>(received.delivery_scope));
}

TEST_F(GossipSessionTest, AWorkerThatEndsEndsTheSessionWithItsReason) {
    publish.reset(); // every publisher gone: the listener stops
    const auto ended = std::get<rt::ChildTerminated>(next_end());
    // The supervisor's child is the session, not the listener, so this shows that the worker's end
    // went up through the session and took its reason along.
    EXPECT_EQ(ended.child, session->id());
    EXPECT_EQ(ended.reason, "lost connection to gossip overlay");
}

TEST_F(GossipSessionTest, AStopEndsEveryWorkerEvenWhileTheyWait) {
    // The receiver waits for a first neighbour and the healer on the address book: a stop cuts
    // both short, and the listener goes with the session.
    loop.block_on(session->stop_and_wait("received unsubscribe request"));
    const auto ended = std::get<rt::ChildTerminated>(next_end());
    EXPECT_EQ(ended.reason, "received unsubscribe request");
    // The receiving half of this queue went to the listener, so a closed sender means the listener
    // is gone. Nothing is waited for here: the workers must have ended by the time the session's
    // end is reported.
    EXPECT_TRUE(publish->is_closed());
}

} // namespace
} // namespace corvane::net
