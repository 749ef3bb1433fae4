/*
 * Runs the node's gossip as one actor. `start` builds the overlay layer, the event broadcast and
 * the spawner, and `RegisterProtocol` then ties the layer to the endpoint. A `Subscribe` spawns a
 * session, enters it in `topics_` and replies with its channels; what the session reports comes
 * back as messages that update the table and go out as topic events or deliveries. Unsubscriptions
 * and supervision events take sessions out of the table again. The handlers share `topics_`, and
 * those that use `events_` or `spawner_` rely on a completed `start`.
 */
#include "corvane/net/gossip/gossip_manager.hpp"

#include "corvane/net/address_book/address_book_discovery.hpp"
#include "corvane/net/endpoint/gossip_adapter.hpp"
#include "corvane/net/endpoint/protocol_id.hpp"

namespace corvane::net {

namespace rt = platform::runtime;
namespace message = gossip_manager_message;

namespace {

// Returned by `RegisterProtocol` and `Subscribe` while `gossip_` is empty, which is also its state
// after `Shutdown` took the layer out.
struct GossipMissing {
    static constexpr std::string_view name = "GossipMissing";
    // Fixed text: callers show it as it stands.
    static constexpr std::string_view text = "gossip was initialised when actor started";
};
struct LayerFailed {
    static constexpr std::string_view name = "LayerFailed";
    static constexpr std::string_view text = "{}";
    platform::overlay::GossipError inner;
};
class ManagerError : public platform::ErrorOf<GossipMissing, LayerFailed> {
    using ErrorOf::ErrorOf;
};

// Keeps order and repeats: [A, B, A] gives three ids.
std::vector<PeerId> endpoint_ids_of(const std::vector<core::VerifyingKey>& node_ids) {
    std::vector<PeerId> ids;
    ids.reserve(node_ids.size());
    for (const auto& node_id : node_ids)
        ids.push_back(endpoint_id_of(node_id));
    return ids;
}

// The overlay's id is made of the topic's own bytes, so equal topics give the same overlay id
// without any lookup.
platform::overlay::TopicId overlay_topic(const core::Topic& topic) {
    return platform::overlay::TopicId{topic.as_bytes()};
}

} // namespace

GossipManager::GossipManager(GossipManagerArgs args) : args_(std::move(args)) {}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipManager::start(Context& context) -> Task<Result> {
    platform::overlay::Settings settings{
        .membership = args_.settings.membership,
        .broadcast = args_.settings.broadcast,
        .max_message_size = args_.settings.max_message_size,
        .alpn = protocol_id(gossip_protocol, args_.network_id),
    };
    // The transport wraps the endpoint, so the layer cannot start before the endpoint is there. A
    // failure here or in the layer fails `start` with `gossip_` still empty.
    auto endpoint = co_await args_.endpoint.endpoint();
    if (!endpoint)
        co_return std::unexpected(rt::ActorError(endpoint.error()));
    auto gossip = platform::overlay::Gossip::start(
        std::make_shared<EndpointTransport>(*std::move(endpoint)), std::move(settings));
    if (!gossip)
        co_return std::unexpected(rt::ActorError(gossip.error()));
    gossip_.emplace(*std::move(gossip));
    // Only the sending half is kept. Receivers are made from it on request and see the events sent
    // after that.
    events_.emplace(rt::make_broadcast<GossipTopicEvent>(gossip_topic_events_capacity).first);
    spawner_ = std::make_unique<rt::ActorSpawner>();
    // Registration runs as a message of its own, after `start` has returned; if the message cannot
    // be queued, `start` fails.
    if (auto sent = context.self().send(message::RegisterProtocol{}); !sent)
        co_return std::unexpected(rt::ActorError(sent.error().error()));
    co_return Result{};
}

auto GossipManager::handle(message::RegisterProtocol) -> Task<Result> {
    if (!gossip_)
        co_return std::unexpected(rt::ActorError(ManagerError(GossipMissing{})));
    auto registered = co_await args_.endpoint.register_protocol(
        std::string(gossip_protocol), std::make_shared<GossipAlpnHandler>(*gossip_));
    if (!registered)
        co_return std::unexpected(rt::ActorError(registered.error()));
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipManager::handle(message::Subscribe request, Context& context) -> Task<Result> {
    // No error return in this handler sends the reply: the channels go out only once the session
    // runs, the table knows it and the address book has noted the topic.
    if (!gossip_)
        co_return std::unexpected(rt::ActorError(ManagerError(GossipMissing{})));
    // The sending end goes to the subscriber, the receiving end to the session.
    auto [publish, publish_queue] =
        rt::make_bounded_queue<platform::Bytes>(gossip_publish_queue_capacity);
    auto deliveries = rt::make_broadcast<platform::Bytes>(gossip_topic_broadcast_capacity).first;
    // The session gets the gate; the signal waits in the table until the session's first `Joined`
    // report fires it.
    auto [joined_signal, joined_gate] = rt::make_oneshot<std::monostate>();
    auto layer = gossip_->subscribe(overlay_topic(request.topic), endpoint_ids_of(request.peers));
    // The session takes over the layer's event stream and sender for this topic. Spawning it with
    // this actor as parent is what brings its end to `on_supervision`.
    auto session = co_await rt::spawn<GossipSession>(
        *spawner_, context.as_parent(),
        GossipSessionArgs{request.topic, args_.node_id, args_.address_book, std::move(layer.events),
                          std::move(layer.sender), std::move(publish_queue), std::move(joined_gate),
                          GossipManagerMailbox(context.self()), spawner_.get()});
    if (!session)
        co_return std::unexpected(rt::ActorError(session.error()));
    // The session id travels with the channels, so that a later `Unsubscribe` can name exactly
    // this session.
    GossipTopicChannels channels{std::move(publish), std::move(deliveries), session->id()};
    // The table gets a copy of the channels, because the reply below moves the original away. Both
    // refer to the same session.
    topics_.add(session->id(), request.topic, *session, channels, std::move(joined_signal));
    if (auto noted = args_.address_book.add_topic(args_.node_id, request.topic); !noted)
        co_return std::unexpected(rt::ActorError(noted.error()));
    (void)std::move(request.reply).send(std::move(channels));
    co_return Result{};
}

auto GossipManager::handle(message::Unsubscribe request) -> Task<Result> {
    // The table answers two separate questions: which session to stop, if any, and whether the
    // node has left the topic.
    const auto unsubscription = topics_.unsubscription(request.topic, request.session_id);
    if (unsubscription.session_id) {
        if (const auto* session = topics_.session(*unsubscription.session_id)) {
            // The entry is used before `forget` takes it out of the table.
            session->ref.stop("received unsubscribe request");
            topics_.forget(*unsubscription.session_id);
        }
    }
    // Decided apart from the stop above: the address book drops the topic only when the table
    // reports it as left.
    if (unsubscription.topic_left) {
        if (auto noted = args_.address_book.remove_topic(args_.node_id, request.topic); !noted)
            co_return std::unexpected(rt::ActorError(noted.error()));
    }
    co_return Result{};
}

// Without a current session for the topic the request is dropped and still counts as handled.
auto GossipManager::handle(message::JoinPeers request) -> Task<Result> {
    if (const auto* session = topics_.current(request.topic))
        (void)session->ref.send(gossip_session_message::JoinPeers{endpoint_ids_of(request.peers)});
    co_return Result{};
}

auto GossipManager::handle(message::Joined joined) -> Task<Result> {
    // The signal is taken out of the table because it can fire only once. When there is none to
    // take, the neighbours below are still recorded and announced.
    if (auto signal = topics_.take_joined(joined.session_id))
        (void)std::move(*signal).send(std::monostate{});
    // The set removes repeats: peers [A, B, A] become {A, B}.
    std::set<core::VerifyingKey> neighbours(joined.peers.begin(), joined.peers.end());
    // The table takes its copy first, since the event below moves the set away.
    topics_.set_neighbours(joined.topic, neighbours);
    send_event(gossip_topic_event::Joined{joined.topic, std::move(neighbours)});
    co_return Result{};
}

auto GossipManager::handle(message::NeighbourUp up) -> Task<Result> {
    change_neighbours(up.session_id, up.node_id, true);
    co_return Result{};
}

auto GossipManager::handle(message::NeighbourDown down) -> Task<Result> {
    change_neighbours(down.session_id, down.node_id, false);
    co_return Result{};
}

// The up and down reports name a session but no topic, so the topic comes from the session's table
// entry. A report from a session already forgotten finds no entry and is dropped.
void GossipManager::change_neighbours(rt::ActorId session_id, const core::VerifyingKey& node_id,
                                      bool up) {
    // Neighbour events count only from the topic's first join on.
    const auto* session = topics_.session(session_id);
    auto* neighbours = session ? topics_.neighbours(session->topic) : nullptr;
    if (!neighbours)
        return;
    // The event goes out whether or not the set changes: an up for a node already in the set is
    // announced again, while `insert` leaves the set as it was.
    if (up) {
        send_event(gossip_topic_event::NeighbourUp{session->topic, node_id});
        neighbours->insert(node_id);
    } else {
        send_event(gossip_topic_event::NeighbourDown{session->topic, node_id});
        neighbours->erase(node_id);
    }
}

// Looked up by topic, not by the reporting session; content for a topic without channels is
// dropped.
auto GossipManager::handle(message::Received received) -> Task<Result> {
    // Without a receiver at this moment the content is dropped, as a broadcast does.
    if (const auto* channels = topics_.channels(received.topic))
        (void)channels->deliveries.send(std::move(received.content));
    co_return Result{};
}

// `events_` is set in `start` and not cleared by `Shutdown`, so it is used here without a check.
auto GossipManager::handle(message::SubscribeEvents request) -> Task<Result> {
    (void)std::move(request.reply).send(events_->subscribe());
    co_return Result{};
}

// Nothing is awaited between copying the set and subscribing, so no neighbour change can slip in
// between the two.
auto GossipManager::handle(message::Neighbours request) -> Task<Result> {
    // The receiver is made here, with the snapshot, so that it starts exactly where it ends.
    const auto* neighbours = topics_.neighbours(request.topic);
    (void)std::move(request.reply)
        .send(GossipNeighbours{neighbours ? *neighbours : std::set<core::VerifyingKey>{},
                               events_->subscribe()});
    co_return Result{};
}

// The layer is moved out before the wait, so `gossip_` is empty from then on and a second
// `Shutdown` does nothing.
auto GossipManager::handle(message::Shutdown) -> Task<Result> {
    if (auto gossip = std::exchange(gossip_, std::nullopt))
        co_await gossip->shutdown();
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipManager::on_supervision(rt::SupervisionEvent event, Context&) -> Task<Result> {
    // A session that failed, or stopped by itself, leaves its topic to be subscribed afresh; one
    // stopped by an unsubscription was forgotten already.
    if (const auto* failed = std::get_if<rt::ChildFailed>(&event))
        topics_.forget(failed->child);
    else if (const auto* ended = std::get_if<rt::ChildTerminated>(&event))
        topics_.forget(ended->child);
    // Other supervision events have no effect, and the address book is left alone in every case.
    co_return Result{};
}

void GossipManager::send_event(GossipTopicEvent event) const {
    (void)events_->send(std::move(event)); // nobody listening is no error
}

} // namespace corvane::net
