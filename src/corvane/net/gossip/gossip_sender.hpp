#pragma once

#include "corvane/net/gossip/gossip_channels.hpp"
#include "platform/overlay/gossip.hpp"
#include "platform/runtime/actor.hpp"
#include "platform/runtime/task_handle.hpp"

#include <cstddef>
#include <deque>
#include <optional>
#include <variant>

namespace corvane::net {

/// Payloads published before the topic has joined wait for the gate, newest kept: presence that
/// waited longer than this for a first neighbour is stale, and would only go out as a burst.
inline constexpr std::size_t gossip_sender_max_waiting = 16;

/// Broadcasts a topic's published payloads, unchanged and in order, once the topic has joined.
class GossipSender {
public:
    /// Sent by the sender to itself at start: wait for the gate.
    struct AwaitJoined {
        JoinedGate joined;
    };
    /// The gate has fired, or was dropped unfired.
    struct GateOpened {};
    struct Broadcast {
        platform::Bytes payload;
    };
    using Message = std::variant<AwaitJoined, GateOpened, Broadcast>;

    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<GossipSender>;

    GossipSender(platform::overlay::TopicSender topic_sender, JoinedGate joined);

    Task<Result> start(Context& context);
    Task<Result> handle(AwaitJoined await_joined, Context& context);
    Task<Result> handle(GateOpened opened);
    Task<Result> handle(Broadcast broadcast);

private:
    Task<Result> send(platform::Bytes payload);

    platform::overlay::TopicSender topic_sender_;
    std::optional<JoinedGate> joined_;
    std::optional<platform::runtime::TaskHandle> gate_wait_;
    bool gate_open_ = false;
    std::deque<platform::Bytes> waiting_;
};

} // namespace corvane::net
