/*
 * Exercises the table that maps topics to sessions, with plain integers in place of actor
 * references, so no actor runs. Most cases start from two sessions added for the same topic, where
 * the later one is current and the earlier is still known by its id.
 */
#include "corvane/core/signing_key.hpp"
#include "corvane/net/gossip/gossip_topic_table.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

namespace rt = platform::runtime;

const core::Topic topic({7});
const core::VerifyingKey neighbour = core::SigningKey::from_seed({2}).verifying_key();

// Only the session id matters to these tests; the receiving halves are dropped at once, so nothing
// can be sent through these channels.
GossipTopicChannels channels_of(rt::ActorId session_id) {
    return {rt::make_bounded_queue<platform::Bytes>(1).first,
            rt::make_broadcast<platform::Bytes>(1).first, session_id};
}

// The second `add` takes the topic over without removing the first session. Neighbours are kept by
// topic, not by session, so they are set once.
struct TwoSessions {
    GossipTopicTable<int> table;
    rt::ActorId first = rt::ActorId::next();
    rt::ActorId second = rt::ActorId::next();

    TwoSessions() {
        table.add(first, topic, 1, channels_of(first), rt::make_oneshot<std::monostate>().first);
        table.add(second, topic, 2, channels_of(second), rt::make_oneshot<std::monostate>().first);
        table.set_neighbours(topic, {neighbour});
    }
};

TEST(GossipTopicTable, AReplacedSessionsEndLeavesTheTopicToItsCurrentSession) {
    TwoSessions sessions;
    // Forgetting the replaced session must remove only what is filed under its id. If it cleared
    // the topic too, the running second session would lose its channels and neighbours.
    sessions.table.forget(sessions.first);
    EXPECT_EQ(sessions.table.session(sessions.first), nullptr);
    EXPECT_FALSE(sessions.table.take_joined(sessions.first));
    ASSERT_NE(sessions.table.channels(topic), nullptr);
    EXPECT_EQ(sessions.table.channels(topic)->session_id, sessions.second);
    EXPECT_EQ(sessions.table.current(topic)->ref, 2);
    ASSERT_NE(sessions.table.neighbours(topic), nullptr);

    sessions.table.forget(sessions.second);
    EXPECT_EQ(sessions.table.channels(topic), nullptr);
    EXPECT_EQ(sessions.table.current(topic), nullptr);
    EXPECT_EQ(sessions.table.neighbours(topic), nullptr);
}

TEST(GossipTopicTable, AnUnsubscriptionStopsTheSessionItWasMadeFor) {
    TwoSessions sessions;
    struct Case {
        std::optional<rt::ActorId> named;
        std::optional<rt::ActorId> stops;
        bool topic_left;
    };
    const rt::ActorId unknown = rt::ActorId::next();
    // With the second session current, naming the first stops it but keeps the topic, while naming
    // none falls back to the current one. An unknown id is handed back as it came. The rows share
    // one table, and the third still finds the second session, so asking removes nothing.
    for (const auto& [named, stops, topic_left] : std::initializer_list<Case>{
             {sessions.first, sessions.first, false},
             {sessions.second, sessions.second, true},
             {std::nullopt, sessions.second, true},
             {unknown, unknown, false},
         }) {
        const auto unsubscription = sessions.table.unsubscription(topic, named);
        EXPECT_EQ(unsubscription.session_id, stops);
        EXPECT_EQ(unsubscription.topic_left, topic_left);
    }
    // With no session there is nothing to stop, yet the topic still counts as left.
    const auto without_session = sessions.table.unsubscription(core::Topic({8}), std::nullopt);
    EXPECT_FALSE(without_session.session_id);
    EXPECT_TRUE(without_session.topic_left);
}

TEST(GossipTopicTable, NeighboursAreKnownFromTheFirstJoinOn) {
    GossipTopicTable<int> table;
    const auto session = rt::ActorId::next();
    table.add(session, topic, 1, channels_of(session), rt::make_oneshot<std::monostate>().first);
    // Null means the topic was never joined; an empty set, as further down, means it was joined
    // and has no neighbours now.
    EXPECT_EQ(table.neighbours(topic), nullptr);
    EXPECT_TRUE(table.take_joined(session));
    // The join can be taken once per session, so a second attempt gives nothing.
    EXPECT_FALSE(table.take_joined(session));
    table.set_neighbours(topic, {});
    ASSERT_NE(table.neighbours(topic), nullptr);
    EXPECT_TRUE(table.neighbours(topic)->empty());
}

} // namespace
} // namespace corvane::net
