#pragma once

#include "corvane/net/address_book/address_book.hpp"
#include "corvane/net/gossip/gossip_messages.hpp"
#include "platform/crypto/seeded_random.hpp"
#include "platform/runtime/actor.hpp"

#include <optional>
#include <variant>
#include <vector>

namespace corvane::net {

struct GossipHealerArgs {
    AddressBook address_book;
    core::VerifyingKey node_id;
    core::Topic topic;
    GossipSessionMailbox session;
};

/// Keeps a topic's overlay joined to the nodes the address book knows for it: each change of
/// that set, and each change of the node's own record, asks the session to join them again.
class GossipHealer {
public:
    struct WatchTopic {
        core::Topic topic;
    };
    struct Next {};
    using Message = std::variant<WatchTopic, Next>;

    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<GossipHealer>;

    explicit GossipHealer(GossipHealerArgs args);

    Task<Result> start(Context& context);
    Task<Result> handle(WatchTopic watch, Context& context);
    Task<Result> handle(Next next, Context& context);
    Task<Result> stop(Context& context);

private:
    /// What a wait on both subscriptions gave: the topic's nodes, a change of the own record, or
    /// nothing more from either.
    struct TopicNodes {
        std::set<core::VerifyingKey> nodes;
    };
    struct OwnRecordChanged {};
    struct BothEnded {};
    using Update = std::variant<TopicNodes, OwnRecordChanged, BothEnded>;

    Task<Update> next_update();
    Result join_peers() const;

    AddressBook address_book_;
    core::VerifyingKey node_id_;
    core::Topic topic_;
    GossipSessionMailbox session_;
    std::vector<PeerId> peers_;
    std::optional<NodeSetSubscription> topic_watcher_;
    std::optional<NodeInfoSubscription> node_watcher_;
    bool topic_watcher_ended_ = false;
    bool node_watcher_ended_ = false;
    platform::crypto::SeededRandom random_;
};

} // namespace corvane::net
