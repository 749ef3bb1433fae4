#pragma once

// Gossip layers on real QUIC endpoints bound to 127.0.0.1, for the layer's network tests and its
// benchmark: a directory stands in for the address book, an accept loop for the endpoint's
// protocol routing, and a collector records each node's events for the test thread to wait on.

#include "platform/overlay/gossip.hpp"
#include "platform/quic/endpoint.hpp"
#include "platform/quic/quic_fixture.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

namespace platform::overlay::testing {

using quic::testing::bind_or_fail;
using quic::testing::loopback_options;
using quic::testing::random_key_pair;

inline quic::Alpn gossip_alpn() {
    quic::Alpn alpn;
    alpn.fill(0x6f);
    return alpn;
}

/// Where each endpoint of the cluster is reached.
class Directory {
public:
    void add(const addressing::EndpointAddress& address) {
        std::lock_guard lock(mutex_);
        addresses_.insert_or_assign(address.id, address);
    }
    std::optional<addressing::EndpointAddress> find(const PeerId& id) const {
        std::lock_guard lock(mutex_);
        const auto it = addresses_.find(id);
        if (it == addresses_.end())
            return std::nullopt;
        return it->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<PeerId, addressing::EndpointAddress> addresses_;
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
        co_return co_await established(co_await endpoint_.connect(*address, alpn));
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
        once_neighbors_.insert(neighbors.begin(), neighbors.end());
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
    /// Every peer that has been in `neighbors_`, also those that left it since.
    std::set<PeerId> once_neighbors_;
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
    /// The peers it was started with, which it asked to take it in.
    std::vector<PeerId> bootstrap;
    PeerId id() const { return endpoint.id(); }
};

/// A cluster whose nodes all follow one topic.
class Cluster {
public:
    static constexpr std::chrono::milliseconds patience{30'000};

    explicit Cluster(std::size_t size, Settings settings = {}) : settings_(settings) {
        settings_.alpn = gossip_alpn();
        for (std::size_t i = 0; i < size; ++i) {
            auto endpoint = bind_or_fail(loopback_options({settings_.alpn}));
            directory_->add(endpoint.address());
            nodes_.push_back(std::make_unique<Node>(Node{std::move(endpoint)}));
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
        n.bootstrap = peers;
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

    /// Waits until every node in `which` has had a neighbour and each peer it was started with
    /// has taken it in. Neighbours alone do not make the overlay whole: a node that others
    /// joined through has them before its own join is answered, and what it broadcasts until
    /// then reaches only the nodes on their side.
    bool wait_until_joined(std::vector<std::size_t> which) {
        for (auto i : which) {
            const auto& bootstrap = node(i).bootstrap;
            const auto joined = [&](Collector& c) {
                return !c.once_neighbors_.empty() &&
                       std::ranges::all_of(bootstrap, [&](const PeerId& peer) {
                           return c.once_neighbors_.contains(peer);
                       });
            };
            if (!node(i).collector->wait(joined, patience))
                return false;
        }
        return true;
    }

private:
    Settings settings_;
    std::shared_ptr<Directory> directory_ = std::make_shared<Directory>();
    std::vector<std::unique_ptr<Node>> nodes_;
    runtime::ActorSpawner loop_;
};

} // namespace platform::overlay::testing
