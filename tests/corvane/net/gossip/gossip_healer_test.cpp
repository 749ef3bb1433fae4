#include "corvane/core/signing_key.hpp"
#include "corvane/net/address_book/address_book_discovery.hpp"
#include "corvane/net/gossip/gossip_healer.hpp"
#include "corvane/net/gossip/recorder.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

namespace rt = platform::runtime;

const core::VerifyingKey own_id = core::SigningKey::from_seed({1}).verifying_key();
const core::VerifyingKey first = core::SigningKey::from_seed({2}).verifying_key();
const core::VerifyingKey second = core::SigningKey::from_seed({3}).verifying_key();
const core::Topic topic({7});

class GossipHealerTest : public testing::Test {
protected:
    void SetUp() override {
        book.emplace(*loop.block_on(
            rt::spawn<AddressBookActor>(loop, rt::Parent::none(), *store::SqliteStore::open({}))));
        auto session = *loop.block_on(
            rt::spawn<Recorder<GossipSessionMessage>>(loop, rt::Parent::none(), requests.first));
        healer.emplace(*loop.block_on(rt::spawn<GossipHealer>(
            loop, rt::Parent::none(),
            GossipHealerArgs{AddressBook(*book), own_id, topic, GossipSessionMailbox(session)})));
    }

    /// The peers of the next join request the healer sent.
    std::set<PeerId> next_join() {
        auto request = loop.block_on(requests.second.receive());
        const auto& peer_ids = std::get<gossip_session_message::JoinPeers>(*request).peer_ids;
        return {peer_ids.begin(), peer_ids.end()};
    }
    /// Enters the nodes, as following the topic; the address book counts only nodes it knows.
    void set_topic_nodes(const std::vector<core::VerifyingKey>& nodes) {
        for (const auto& node : nodes) {
            ASSERT_TRUE(loop.block_on(AddressBook(*book).insert_node_info(addrs::NodeInfo{node})));
            ASSERT_TRUE(AddressBook(*book).set_topics(node, {topic}));
        }
    }

    rt::ActorSpawner loop;
    std::optional<rt::ActorRef<AddressBookActor>> book;
    std::optional<rt::ActorRef<GossipHealer>> healer;
    std::pair<rt::QueueSender<GossipSessionMessage>, rt::QueueReceiver<GossipSessionMessage>>
        requests = rt::make_unbounded_queue<GossipSessionMessage>();
};

TEST_F(GossipHealerTest, TheTopicsNodesButThisOneAreJoinedEachTimeTheyChange) {
    // The watch's first value: nobody follows the topic yet, which is a request all the same.
    EXPECT_TRUE(next_join().empty());
    set_topic_nodes({own_id});
    EXPECT_TRUE(next_join().empty());
    set_topic_nodes({first, second});
    // The address book may tell the two changes one by one or at once; the last is both.
    auto joined = next_join();
    if (joined.size() == 1)
        joined = next_join();
    EXPECT_EQ(joined, (std::set{endpoint_id_of(first), endpoint_id_of(second)}));
}

TEST_F(GossipHealerTest, AChangeOfTheOwnRecordJoinsTheLastPeersAgainButNeverNobody) {
    EXPECT_TRUE(next_join().empty());
    // With no peers known, a change of the node's own record asks for nothing.
    ASSERT_TRUE(loop.block_on(AddressBook(*book).insert_node_info(addrs::NodeInfo{own_id})));
    set_topic_nodes({first});
    EXPECT_EQ(next_join(), std::set{endpoint_id_of(first)});
    ASSERT_TRUE(loop.block_on(AddressBook(*book).insert_node_info(addrs::NodeInfo{own_id, true})));
    EXPECT_EQ(next_join(), std::set{endpoint_id_of(first)});
}

} // namespace
} // namespace corvane::net
