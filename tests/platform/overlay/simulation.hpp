#pragma once

// A network of overlay protocol states, stepped in simulated time by one event queue. Links
// behave as QUIC connections do: frames arrive in order, a lost datagram costs a retransmission's
// delay rather than the frame, and a closed link drops what was still on its way to the side that
// closed it. Every choice comes from the seed, so that a run replays exactly.

#include "platform/crypto/blake3.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/crypto/seeded_random.hpp"
#include "platform/overlay/overlay_state.hpp"

#include <map>
#include <queue>
#include <set>

namespace platform::overlay::simulation {

using std::chrono::milliseconds;

struct NetworkSettings {
    milliseconds min_latency{2};
    milliseconds max_latency{20};
    /// The share of frames whose first datagram is lost and resent after `retransmission`.
    double loss = 0.0;
    milliseconds retransmission{60};
    /// How long a link to a node that vanished takes to be noticed as broken.
    milliseconds failure_detection{50};
};

inline ByteArray<32> seed_of(std::uint64_t value, Byte salt) {
    ByteArray<32> seed{};
    for (int i = 0; i < 8; ++i)
        seed[i] = static_cast<Byte>(value >> (8 * i));
    seed[31] = salt;
    return seed;
}

class Network {
public:
    Network(std::size_t nodes, std::uint64_t seed, Settings settings, NetworkSettings network = {})
        : settings_(settings), network_(network), random_(seed_of(seed, 0)) {
        for (std::size_t i = 0; i < nodes; ++i)
            add_node();
    }

    std::size_t size() const { return nodes_.size(); }
    bool alive(std::size_t node) const { return nodes_[node].alive; }
    Time now() const { return now_; }
    OverlayState& state(std::size_t node) { return *nodes_[node].state; }
    const PeerId& id(std::size_t node) const { return ids_[node]; }

    std::size_t add_node() {
        const auto index = nodes_.size();
        const auto key = crypto::Ed25519KeyPair::from_seed(
            crypto::SecretArray<32>(seed_of(random_.next_u64(), 1)));
        ids_.push_back(PeerId::of(key));
        index_of_[ids_.back()] = index;
        nodes_.push_back(Node{
            std::make_unique<OverlayState>(ids_.back(), settings_, seed_of(random_.next_u64(), 2)),
            true,
            {}});
        return index;
    }

    void subscribe(std::size_t node, const TopicId& topic, std::vector<std::size_t> bootstrap) {
        std::vector<PeerId> peers;
        for (auto b : bootstrap)
            peers.push_back(ids_[b]);
        OverlayState::Out out;
        state(node).subscribe(topic, peers, out);
        carry_out(node, out);
    }

    MessageId broadcast(std::size_t node, const TopicId& topic, Bytes payload) {
        const auto id = message_id_of(payload);
        OverlayState::Out out;
        state(node).broadcast(topic, std::make_shared<const Bytes>(std::move(payload)), now_, out);
        carry_out(node, out);
        return id;
    }

    /// The node vanishes: its links break without a goodbye.
    void kill(std::size_t node) {
        nodes_[node].alive = false;
        trace(0xdd, node, node);
        for (auto it = links_.begin(); it != links_.end();) {
            if (it->first.first == node || it->first.second == node) {
                const auto other = it->first.first == node ? it->first.second : it->first.first;
                schedule(now_ + network_.failure_detection, Lost{other, node});
                it = links_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void run_for(std::chrono::nanoseconds duration) {
        const Time until = now_ + duration;
        while (!queue_.empty() && queue_.top().at <= until) {
            auto item = queue_.top();
            queue_.pop();
            now_ = item.at;
            handle(item.what);
        }
        now_ = until;
    }

    /// Whether `node` delivered the message.
    bool delivered(std::size_t node, const MessageId& id) const {
        return nodes_[node].delivered.contains(id);
    }
    std::uint64_t payloads_sent() const {
        std::uint64_t sum = 0;
        for (const auto& n : nodes_)
            sum += n.state->counters().payloads_sent;
        return sum;
    }
    std::uint64_t deliveries() const {
        std::uint64_t sum = 0;
        for (const auto& n : nodes_)
            sum += n.state->counters().deliveries;
        return sum;
    }
    /// A digest of everything that happened, in order.
    ByteArray<32> digest() const { return crypto::blake3(trace_); }
    std::size_t random_alive(std::size_t except = SIZE_MAX) {
        while (true) {
            const auto i = random_.uniform(0, nodes_.size() - 1);
            if (nodes_[i].alive && i != except)
                return i;
        }
    }
    crypto::SeededRandom& random() { return random_; }

private:
    struct Deliver {
        std::size_t to;
        std::size_t from;
        std::uint64_t link_generation;
        Frame frame;
    };
    struct Fire {
        std::size_t node;
        TimerKey key;
    };
    struct Lost {
        std::size_t node;
        std::size_t peer;
        bool unreachable = false;
    };
    using What = std::variant<Deliver, Fire, Lost>;
    struct Item {
        Time at;
        std::uint64_t sequence;
        What what;
        bool operator>(const Item& other) const {
            return std::tie(at, sequence) > std::tie(other.at, other.sequence);
        }
    };
    struct Node {
        std::unique_ptr<OverlayState> state;
        bool alive;
        std::set<MessageId> delivered;
    };
    using LinkKey = std::pair<std::size_t, std::size_t>;
    struct Link {
        std::uint64_t generation;
        std::map<std::size_t, Time> last_arrival; // per receiving end
    };

    static LinkKey key_of(std::size_t a, std::size_t b) { return {std::min(a, b), std::max(a, b)}; }

    void schedule(Time at, What what) { queue_.push(Item{at, next_sequence_++, std::move(what)}); }

    void trace(Byte kind, std::size_t a, std::size_t b) {
        const auto t = static_cast<std::uint64_t>(now_.time_since_epoch().count());
        for (int i = 0; i < 8; ++i)
            trace_.push_back(static_cast<Byte>(t >> (8 * i)));
        trace_.push_back(kind);
        trace_.push_back(static_cast<Byte>(a));
        trace_.push_back(static_cast<Byte>(a >> 8));
        trace_.push_back(static_cast<Byte>(b));
        trace_.push_back(static_cast<Byte>(b >> 8));
    }

    void handle(What& what) {
        OverlayState::Out out;
        std::size_t node = 0;
        if (auto* d = std::get_if<Deliver>(&what)) {
            node = d->to;
            // What the closing side wrote before it closed still arrives; what the other side
            // wrote meanwhile is lost with the link.
            const auto link = links_.find(key_of(d->to, d->from));
            const bool open = link != links_.end() && link->second.generation == d->link_generation;
            const auto closed = closed_by_.find(d->link_generation);
            const bool flushed = closed != closed_by_.end() && closed->second == d->from;
            if (!nodes_[node].alive || !(open || flushed))
                return;
            trace(static_cast<Byte>(d->frame.message.index()), d->from, d->to);
            state(node).on_frame(ids_[d->from], d->frame, now_, out);
        } else if (auto* f = std::get_if<Fire>(&what)) {
            node = f->node;
            if (!nodes_[node].alive)
                return;
            trace(0xf0, node, node);
            state(node).on_timer(f->key, now_, out);
        } else {
            auto& l = std::get<Lost>(what);
            node = l.node;
            if (!nodes_[node].alive || links_.contains(key_of(l.node, l.peer)))
                return;
            trace(l.unreachable ? 0xef : 0xee, l.node, l.peer);
            if (l.unreachable) {
                state(node).on_unreachable(ids_[l.peer], out);
            } else {
                state(node).on_link_lost(ids_[l.peer], out);
            }
        }
        carry_out(node, out);
    }

    void carry_out(std::size_t node, OverlayState::Out& out) {
        for (auto& o : out) {
            if (auto* send = std::get_if<step::SendFrame>(&o)) {
                send_frame(node, index_of_.at(send->to), std::move(send->frame));
            } else if (auto* close = std::get_if<step::ClosePeer>(&o)) {
                const auto peer = index_of_.at(close->peer);
                const auto link = links_.find(key_of(node, peer));
                if (link == links_.end())
                    continue;
                closed_by_[link->second.generation] = node;
                const Time after_flush =
                    std::max(now_ + latency(), link->second.last_arrival[peer]);
                links_.erase(link);
                schedule(after_flush, Lost{peer, node});
            } else if (auto* emit = std::get_if<step::Emit>(&o)) {
                if (auto* r = std::get_if<event::Received>(&emit->event))
                    nodes_[node].delivered.insert(message_id_of(*r->content));
            } else if (auto* timer = std::get_if<step::StartTimer>(&o)) {
                schedule(now_ + timer->after, Fire{node, timer->key});
            }
        }
    }

    void send_frame(std::size_t from, std::size_t to, Frame frame) {
        const auto key = key_of(from, to);
        auto link = links_.find(key);
        if (link == links_.end()) {
            if (!nodes_[to].alive) {
                // The dial fails after a handshake's time-out.
                schedule(now_ + network_.failure_detection * 4, Lost{from, to, true});
                return;
            }
            link = links_.emplace(key, Link{next_generation_++, {}}).first;
        }
        Time at = now_ + latency();
        if (random_.bernoulli(network_.loss))
            at += network_.retransmission;
        auto& last = link->second.last_arrival[to];
        at = std::max(at, last);
        last = at;
        schedule(at, Deliver{to, from, link->second.generation, std::move(frame)});
    }

    std::chrono::nanoseconds latency() {
        return milliseconds(
            random_.uniform(static_cast<std::uint64_t>(network_.min_latency.count()),
                            static_cast<std::uint64_t>(network_.max_latency.count())));
    }

    Settings settings_;
    NetworkSettings network_;
    crypto::SeededRandom random_;
    std::vector<Node> nodes_;
    std::vector<PeerId> ids_;
    std::map<PeerId, std::size_t> index_of_;
    std::map<LinkKey, Link> links_;
    /// Which side closed each closed link, by generation.
    std::map<std::uint64_t, std::size_t> closed_by_;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue_;
    std::uint64_t next_sequence_ = 0;
    std::uint64_t next_generation_ = 0;
    Time now_{};
    Bytes trace_;
};

} // namespace platform::overlay::simulation
