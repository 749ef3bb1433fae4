// How a topic's sync overlay becomes the sync manager's peers of the topic.

#include "corvane/net/address_book/address_book_discovery.hpp"
#include "corvane/net/sync/log_sync_protocol.hpp"
#include "corvane/net/sync/sync_overlay_forwarding.hpp"
#include "corvane/net/sync/sync_overlay_view.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"
#include "platform/runtime/time.hpp"

#include <gtest/gtest.h>
#include <mutex>

namespace corvane::net {
namespace {

namespace rt = platform::runtime;
namespace event = gossip_topic_event;

constexpr auto patience = std::chrono::seconds(10);
const core::Topic topic({0x42});
// Gossip events carry this id, while messages to the sync manager carry the topic itself; the
// forwarding has to translate between the two.
const core::Topic overlay = log_sync_overlay_id(topic);
const core::Topic other_overlay = log_sync_overlay_id(core::Topic({0x43}));

core::VerifyingKey node(std::uint8_t seed) {
    return core::SigningKey::from_seed({seed}).verifying_key();
}

TEST(LogSyncOverlayId, IsTheSameOnEveryNodeAndNotTheTopic) {
    EXPECT_EQ(overlay, log_sync_overlay_id(topic));
    EXPECT_NE(overlay, topic);
    EXPECT_NE(overlay, other_overlay);
}

/// Changes in an order of their own: those of one event come in no particular order.
std::vector<NeighbourChange> sorted(std::vector<NeighbourChange> changes) {
    // Orders by node, then down before up, because false sorts before true. Expected and actual
    // changes both pass through here, so a differing order does not fail a test.
    std::ranges::sort(changes, {},
                      [](const auto& change) { return std::pair(change.node_id, change.up); });
    return changes;
}

TEST(SyncOverlayView, TakesEachNeighbourOfItsOwnOverlayOnce) {
    const auto a = node(1), b = node(2), c = node(3);
    // One event and the changes it must yield, given what the steps before it left in the view.
    struct Step {
        GossipTopicEvent event;
        std::vector<NeighbourChange> changes;
    };
    // The steps share one view, so their order matters: b is reported down once, stays silent the
    // second time, and is reported again when it returns. The foreign NeighbourDown names a, a
    // neighbour here as well, to show that events are told apart by overlay and not by node.
    const std::vector<Step> steps{
        {event::Joined{overlay, {a, b, c}}, {{a, true}, {b, true}, {c, true}}},
        {event::NeighbourUp{overlay, a}, {}},             // known already
        {event::NeighbourUp{other_overlay, node(4)}, {}}, // another topic's overlay
        {event::Joined{other_overlay, {node(5)}}, {}},    //
        {event::NeighbourDown{other_overlay, a}, {}},     //
        {event::NeighbourDown{overlay, b}, {{b, false}}}, //
        {event::NeighbourDown{overlay, b}, {}},           // gone already
        {event::NeighbourUp{overlay, b}, {{b, true}}},    // back
    };
    SyncOverlayView view(overlay);
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(sorted(view.changes(steps[i].event)), sorted(steps[i].changes)) << "step " << i;
}

TEST(SyncOverlayView, RepairBringsTheViewToTheOverlaysNeighbours) {
    const auto a = node(1), b = node(2), c = node(3);
    SyncOverlayView view(overlay);
    (void)view.changes(event::Joined{overlay, {a, b}});
    // The view holds a and b and the overlay has b and c, so a goes down, c comes up and b is not
    // mentioned. The second call yields nothing because the first one also updated the view.
    EXPECT_EQ(sorted(view.repair({b, c})), sorted({{a, false}, {c, true}}));
    EXPECT_TRUE(view.repair({b, c}).empty());
}

/// The overlay's state as a gossip manager would answer it, changed by the test.
struct Overlay {
    // Held by the test while it replaces the neighbours and by the fake manager while it answers
    // with them.
    std::mutex mutex;
    std::set<core::VerifyingKey> neighbours;
    // Only the sender is kept; receivers come from subscribe. The capacity is the gossip constant,
    // which the test of lost events uses to work out how many events overflow the channel.
    rt::BroadcastSender<GossipTopicEvent> events =
        rt::make_broadcast<GossipTopicEvent>(gossip_topic_events_capacity).first;
};

/// Answers the neighbours question; the other requests are not asked here.
class FakeGossipManager {
public:
    using Message = GossipManagerMessage;
    explicit FakeGossipManager(std::shared_ptr<Overlay> overlay) : overlay_(std::move(overlay)) {}

    rt::Task<rt::ActorResult> handle(gossip_manager_message::Neighbours request) {
        // The answer joins the present neighbours with a new subscription, so whoever asked can go
        // on from that state with the events sent afterwards.
        std::lock_guard lock(overlay_->mutex);
        (void)std::move(request.reply)
            .send(GossipNeighbours{overlay_->neighbours, overlay_->events.subscribe()});
        co_return rt::ActorResult{};
    }
    // An actor needs a handler for each alternative of its message type. Overload resolution
    // prefers the plain function above for Neighbours, and the rest land here and get no reply.
    template <typename Other> rt::Task<rt::ActorResult> handle(Other) {
        co_return rt::ActorResult{};
    }

private:
    std::shared_ptr<Overlay> overlay_;
};

/// Passes on the neighbour changes the sync manager is sent.
class ChangeRecorder {
public:
    using Message = SyncManagerMessage;
    explicit ChangeRecorder(rt::QueueSender<NeighbourChange> out) : out_(std::move(out)) {}

    rt::Task<rt::ActorResult> handle(sync_manager_message::NeighbourUp up) {
        // The topic is expected here, not the overlay id that the gossip events carry.
        EXPECT_EQ(up.topic, topic);
        (void)out_.try_send({up.node_id, true});
        co_return rt::ActorResult{};
    }
    rt::Task<rt::ActorResult> handle(sync_manager_message::NeighbourDown down) {
        EXPECT_EQ(down.topic, topic);
        (void)out_.try_send({down.node_id, false});
        co_return rt::ActorResult{};
    }
    template <typename Other> rt::Task<rt::ActorResult> handle(Other) {
        co_return rt::ActorResult{};
    }

private:
    rt::QueueSender<NeighbourChange> out_;
};

class SyncOverlayForwarding : public testing::Test {
protected:
    SyncOverlayForwarding() {
        auto [sender, receiver] = rt::make_unbounded_queue<NeighbourChange>();
        recorder.emplace(
            *loop.block_on(rt::spawn<ChangeRecorder>(loop, rt::Parent::none(), std::move(sender))));
        changes.emplace(std::move(receiver));
        gossip_manager.emplace(
            *loop.block_on(rt::spawn<FakeGossipManager>(loop, rt::Parent::none(), state)));
        // The client needs its manager before forwarding starts, because after lost events the
        // neighbours are asked for through this client.
        loop.block_on(gossip.set_manager(GossipManagerMailbox(*gossip_manager)));
    }

    void start(GossipNeighbours from) {
        forwarding.emplace(rt::TaskHandle::spawn(
            loop.executor(), forward_overlay_events(std::move(from), overlay, topic,
                                                    SyncManagerMailbox(*recorder), gossip)));
    }

    // Gives nullopt both when the time runs out and when the queue has closed.
    std::optional<NeighbourChange> next_change() {
        auto next = loop.block_on(rt::with_timeout(changes->receive(), patience));
        return next ? *next : std::nullopt;
    }

    std::shared_ptr<Overlay> state = std::make_shared<Overlay>();
    rt::ActorSpawner loop;
    rt::ActorRef<AddressBookActor> book = *loop.block_on(
        rt::spawn<AddressBookActor>(loop, rt::Parent::none(), *store::SqliteStore::open({})));
    GossipClient gossip{AddressBook(book), node(9), 4096};
    std::optional<rt::ActorRef<ChangeRecorder>> recorder;
    std::optional<rt::QueueReceiver<NeighbourChange>> changes;
    std::optional<rt::ActorRef<FakeGossipManager>> gossip_manager;
    // Declared last, so its handle is destroyed before the actors' handles, the gossip client and
    // the loop that the task was given.
    std::optional<rt::TaskHandle> forwarding;
};

TEST_F(SyncOverlayForwarding, StartsFromTheNeighboursTheOverlayHasAlready) {
    // No event has been sent yet, so the first change can come only from the set handed in. The
    // NeighbourDown that follows shows that the subscription is read as well.
    start({{node(1)}, state->events.subscribe()});
    EXPECT_EQ(next_change(), (NeighbourChange{node(1), true}));
    ASSERT_TRUE(state->events.send(event::NeighbourDown{overlay, node(1)}));
    EXPECT_EQ(next_change(), (NeighbourChange{node(1), false}));
}

TEST_F(SyncOverlayForwarding, LostEventsAreRepairedAndForwardingGoesOn) {
    // Subscribed now but not read until forwarding starts, so that it falls behind.
    auto receiver = state->events.subscribe();
    ASSERT_TRUE(state->events.send(event::NeighbourUp{overlay, node(1)}));
    // Twice the channel's capacity pushes the NeighbourUp of node 1 out before it is read. These
    // events belong to another overlay and so add no changes themselves.
    for (std::uint8_t i = 0; i < 2 * gossip_topic_events_capacity; ++i)
        ASSERT_TRUE(state->events.send(event::NeighbourUp{other_overlay, node(20)}));
    {
        std::lock_guard lock(state->mutex);
        // No event ever tells of node 2: it can become known only by asking the manager.
        state->neighbours = {node(1), node(2)};
    }
    start({{}, std::move(receiver)});
    // Changes from one repair have no fixed order, so the two nodes are gathered in a set.
    std::set<core::VerifyingKey> up;
    for (int i = 0; i < 2; ++i) {
        auto change = next_change();
        ASSERT_TRUE(change && change->up);
        up.insert(change->node_id);
    }
    EXPECT_EQ(up, (std::set{node(1), node(2)}));
    // An event sent after the repair must still arrive, which shows that the loss did not end the
    // forwarding.
    ASSERT_TRUE(state->events.send(event::NeighbourDown{overlay, node(2)}));
    EXPECT_EQ(next_change(), (NeighbourChange{node(2), false}));
}

} // namespace
} // namespace corvane::net
