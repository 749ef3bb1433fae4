#include "facade_nodes.hpp"
#include "support/test_namespace.hpp"

#include <gtest/gtest.h>

namespace corvane_ffi {
namespace {

using testing::Recording;
using testing::value_of;

struct Heard {
    std::string author;
    std::string body;
    std::uint64_t timestamp;
    std::string topic;
};

class ListeningCallback : public EphemeralStreamCallback {
public:
    void on_message(std::shared_ptr<EphemeralMessage> message) override {
        const auto body = message->body();
        heard.add({message->author()->to_hex(), std::string(body.begin(), body.end()),
                   message->timestamp(), message->topic()->to_hex()});
    }
    Recording<Heard> heard;
};

bool heard_from(const std::vector<Heard>& heard, const std::string& author) {
    return std::any_of(heard.begin(), heard.end(),
                       [&](const Heard& one) { return one.author == author; });
}

TEST(FacadeEphemeralStream, DeliversTheOtherNodesMessagesAndNeverTheNodesOwn) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    const auto topic = Topic::random();
    const std::vector<std::shared_ptr<Node>> nodes = {testing::loopback_node(),
                                                      testing::loopback_node()};
    ASSERT_TRUE(nodes[0] && nodes[1]);
    testing::share_topic(nodes, *topic);
    std::vector<std::shared_ptr<ListeningCallback>> callbacks;
    std::vector<std::shared_ptr<EphemeralStream>> streams;
    for (const auto& node : nodes) {
        callbacks.push_back(std::make_shared<ListeningCallback>());
        streams.push_back(value_of(node->ephemeral_stream(*topic, callbacks.back())));
        ASSERT_TRUE(streams.back());
    }
    const std::string ids[] = {nodes[0]->id()->to_hex(), nodes[1]->id()->to_hex()};

    // The overlay forms in its own time and carries what is sent while it stands, as presence
    // is sent again and again: each round is a new message, until each side has heard the other.
    const auto deadline = std::chrono::steady_clock::now() + testing::patience;
    for (int round = 0; !heard_from(callbacks[0]->heard.entries(), ids[1]) ||
                        !heard_from(callbacks[1]->heard.entries(), ids[0]);
         ++round) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the nodes never heard each other";
        for (std::size_t i = 0; i < 2; ++i)
            value_of(streams[i]->publish(platform::Bytes{static_cast<unsigned char>('0' + i),
                                                         static_cast<unsigned char>(round)}));
        callbacks[0]->heard.wait_for([&](const auto& heard) { return heard_from(heard, ids[1]); },
                                     std::chrono::milliseconds(100));
    }
    // An empty body crosses as one.
    const auto before = std::chrono::system_clock::now();
    value_of(streams[1]->publish({}));
    ASSERT_TRUE(callbacks[0]->heard.wait_for(
        [&](const auto& heard) { return !heard.empty() && heard.back().body.empty(); }));

    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(heard_from(callbacks[i]->heard.entries(), ids[i])) << "node " << i;
        EXPECT_TRUE(callbacks[i]->heard.calls_were_one_at_a_time_on_one_thread());
        for (const auto& heard : callbacks[i]->heard.entries())
            EXPECT_EQ(heard.topic, topic->to_hex());
    }
    // Stamped by the sender, in microseconds of the UNIX epoch.
    const auto stamped = callbacks[0]->heard.entries().back().timestamp;
    const auto sent = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(before.time_since_epoch()).count());
    EXPECT_LE(sent, stamped);
    EXPECT_EQ(streams[0]->topic()->to_hex(), topic->to_hex());
}

TEST(FacadeEphemeralStream, AReleasedStreamKeepsReceivingAndAThrowingCallbackStopsOnlyItsOwn) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    const auto topic = Topic::random();
    const std::vector<std::shared_ptr<Node>> nodes = {testing::loopback_node(),
                                                      testing::loopback_node()};
    ASSERT_TRUE(nodes[0] && nodes[1]);
    testing::share_topic(nodes, *topic);

    struct Throwing : ListeningCallback {
        void on_message(std::shared_ptr<EphemeralMessage> message) override {
            ListeningCallback::on_message(std::move(message));
            throw std::runtime_error("the client failed");
        }
    };
    auto throwing = std::make_shared<Throwing>();
    auto released = std::make_shared<ListeningCallback>();
    ASSERT_TRUE(value_of(nodes[0]->ephemeral_stream(*topic, throwing)));
    // Dropped at once: its receive task goes on.
    ASSERT_TRUE(value_of(nodes[0]->ephemeral_stream(*topic, released)));
    auto sender =
        value_of(nodes[1]->ephemeral_stream(*topic, std::make_shared<ListeningCallback>()));
    ASSERT_TRUE(sender);

    const auto deadline = std::chrono::steady_clock::now() + testing::patience;
    for (int round = 0; released->heard.entries().size() < 2; ++round) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "nothing was heard";
        value_of(sender->publish(platform::Bytes{static_cast<unsigned char>(round)}));
        released->heard.wait_for([](const auto& heard) { return heard.size() >= 2; },
                                 std::chrono::milliseconds(100));
    }
    EXPECT_EQ(throwing->heard.entries().size(), 1u) << "a throwing callback was called again";
}

} // namespace
} // namespace corvane_ffi
