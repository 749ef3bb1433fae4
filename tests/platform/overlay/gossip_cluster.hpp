#pragma once

// Gossip layers on real QUIC endpoints bound to 127.0.0.1, for the layer's network tests and its
// benchmark: a directory stands in for the address book, an accept loop for the endpoint's
// protocol routing, and a collector records each node's events for the test thread to wait on.

#include "platform/crypto/secure_random.hpp"
#include "platform/overlay/gossip.hpp"
#include "platform/quic/endpoint.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

namespace platform::overlay::testing {

inline crypto::Ed25519KeyPair random_key_pair() {
    ByteArray<32> seed;
    crypto::secure_random_fill(seed);
    return crypto::Ed25519KeyPair::from_seed(crypto::SecretArray<32>(seed));
}

inline quic::Alpn gossip_alpn() {
    quic::Alpn alpn;
    alpn.fill(0x6f);
    return alpn;
}

/// Where each endpoint of the cluster is reached.
class Directory {
public:
    void add(const quic::EndpointAddress& address) {
        std::lock_guard lock(mutex_);
        addresses_.insert_or_assign(address.id, address);
    }
    std::optional<quic::EndpointAddress> find(const PeerId& id) const {
        std::lock_guard lock(mutex_);
        const auto it = addresses_.find(id);
        if (it == addresses_.end())
            return std::nullopt;
        return it->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<PeerId, quic::EndpointAddress> addresses_;
};

class DirectoryTransport : public Transport {
public:
    DirectoryTransport(quic::Endpoint endpoint, std::shared_ptr<Directory> directory)
        : endpoint_(std::move(endpoint)), directory_(std::move(directory)) {}

    PeerId own_id() const override { return endpoint_.id(); }
    runtime::Task<Result<quic::Connection, std::string>> dial(PeerId peer,
                                                              quic::Alpn alpn) override {
        const auto address = directory_->find(peer);
        if (!address)
            co_return std::unexpected(std::string("no address known"));
        auto connecting = co_await endpoint_.connect(*address, alpn);
        if (!connecting)
            co_return std::unexpected(connecting.error().message());
        auto connection = co_await connecting->established();
        if (!connection)
            co_return std::unexpected(connection.error().message());
        co_return std::move(*connection);
    }

private:
    quic::Endpoint endpoint_;
    std::shared_ptr<Directory> directory_;
};

/// Everything one subscription's stream yielded, for a test thread to wait on.
class Collector {
public:
    void record(Event event, const std::set<PeerId>& neighbors) {
        std::lock_guard lock(mutex_);
        if (auto* r = std::get_if<event::Received>(&event))
            received_.push_back(*r);
        if (auto* d = std::get_if<event::NeighborDown>(&event))
            downs_.push_back(d->peer);
        neighbors_ = neighbors;
        changed_.notify_all();
    }
    void end() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    /// Waits, at most `patience`, until `done` holds of this collector.
    template <typename Done> bool wait(Done done, std::chrono::milliseconds patience) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return done(*this); });
    }
    // Read under the collector's lock: from within `wait`, or through `locked`.
    std::vector<event::Received> received_;
    std::vector<PeerId> downs_;
    std::set<PeerId> neighbors_;
    bool ended_ = false;
    template <typename F> auto locked(F f) {
        std::lock_guard lock(mutex_);
        return f(*this);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

inline runtime::Task<void> collect(TopicEvents events, std::shared_ptr<Collector> collector) {
    for (;;) {
        auto next = co_await events.next();
        if (!next) {
            collector->end();
            co_return;
        }
        collector->record(std::move(*next), events.neighbors());
    }
}

inline runtime::Task<void> accept_loop(quic::Endpoint endpoint, Gossip gossip) {
    while (auto incoming = co_await endpoint.accept()) {
        auto connecting = std::move(*incoming).accept();
        if (!connecting)
            continue;
        auto connection = co_await connecting->established();
        if (connection)
            gossip.handle_incoming(std::move(*connection));
    }
}

struct Node {
    quic::Endpoint endpoint;
    std::optional<Gossip> gossip;
    std::optional<Subscription> subscription;
    std::shared_ptr<Collector> collector = std::make_shared<Collector>();
    std::optional<runtime::TaskHandle> accepting;
    std::optional<runtime::TaskHandle> collecting;
    PeerId id() const { return endpoint.id(); }
};

/// A cluster whose nodes all follow one topic.
class Cluster {
public:
    static constexpr std::chrono::milliseconds patience{30'000};

    explicit Cluster(std::size_t size, Settings settings = {}) : settings_(settings) {
        settings_.alpn = gossip_alpn();
        for (std::size_t i = 0; i < size; ++i) {
            quic::EndpointOptions options(random_key_pair());
            options.ipv4_bind = quic::SocketAddress{boost::asio::ip::address_v4::loopback(), 0};
            options.ipv6_bind.reset();
            options.alpns = {settings_.alpn};
            auto endpoint = quic::Endpoint::bind(std::move(options));
            if (!endpoint)
                throw std::runtime_error(endpoint.error().message());
            directory_->add(endpoint->address());
            nodes_.push_back(std::make_unique<Node>(Node{std::move(*endpoint)}));
        }
    }
    ~Cluster() {
        for (auto& node : nodes_)
            stop(*node);
    }

    std::size_t size() const { return nodes_.size(); }
    Node& node(std::size_t i) { return *nodes_[i]; }
    runtime::ActorSpawner& loop() { return loop_; }

    /// Starts node `i`'s layer and subscribes `topic` with `bootstrap`.
    void start(std::size_t i, const TopicId& topic, std::vector<std::size_t> bootstrap) {
        auto& n = node(i);
        auto gossip =
            Gossip::start(std::make_shared<DirectoryTransport>(n.endpoint, directory_), settings_);
        if (!gossip)
            throw std::runtime_error(gossip.error().message());
        n.gossip.emplace(std::move(*gossip));
        n.accepting.emplace(
            runtime::TaskHandle::spawn(loop_.executor(), accept_loop(n.endpoint, *n.gossip)));
        std::vector<PeerId> peers;
        for (auto b : bootstrap)
            peers.push_back(node(b).id());
        auto subscription = n.gossip->subscribe(topic, peers);
        n.collecting.emplace(runtime::TaskHandle::spawn(
            loop_.executor(), collect(std::move(subscription.events), n.collector)));
        n.subscription.emplace(std::move(subscription));
    }

    /// Shuts node `i`'s layer down; its endpoint stays.
    void stop(Node& n) {
        if (n.accepting)
            n.accepting->abort();
        if (n.gossip)
            loop_.block_on(n.gossip->shutdown());
        if (n.collecting)
            loop_.block_on(n.collecting->join());
        n.accepting.reset();
        n.collecting.reset();
        n.subscription.reset();
        n.gossip.reset();
    }

    Result<void, GossipError> broadcast(std::size_t i, Bytes payload) {
        return loop_.block_on(node(i).subscription->sender.broadcast(std::move(payload)));
    }

    /// Waits until every node in `which` has at least one neighbour.
    bool wait_for_neighbors(std::vector<std::size_t> which) {
        for (auto i : which)
            if (!node(i).collector->wait([](Collector& c) { return !c.neighbors_.empty(); },
                                         patience))
                return false;
        return true;
    }

private:
    Settings settings_;
    std::shared_ptr<Directory> directory_ = std::make_shared<Directory>();
    std::vector<std::unique_ptr<Node>> nodes_;
    runtime::ActorSpawner loop_;
};

} // namespace platform::overlay::testing
