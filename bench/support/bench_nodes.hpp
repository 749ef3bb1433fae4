#pragma once

// Nodes for the benchmarks that sync a topic between two of them: each binds loopback only and
// discovers nobody by itself, so that the benchmark introduces the nodes to each other, as peer
// discovery would, and a topic's log held in a database file written before.

#include "corvane/net/sync/log_sync_protocol.hpp"
#include "corvane/node/node_builder.hpp"
#include "platform/base/invariant.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/time.hpp"
#include "support/operations.hpp"
#include "support/published_transports.hpp"
#include "support/stored_operations.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace bench_support {

namespace rt = platform::runtime;

/// A database file holding `length` operations of `topic`, as many by each of `authors`
/// authors, each with `body` as its payload.
class Holding {
public:
    Holding(const corvane::core::Topic& topic, std::size_t authors, std::size_t length,
            std::string_view body)
        : path_(dir_.file("holder.db")) {
        rt::ActorSpawner loop;
        auto store = *corvane::store::SqliteStore::open({.url = path_});
        for (std::size_t a = 0; a < authors; ++a) {
            test_support::LogWriter log(
                corvane::core::SigningKey::from_seed({static_cast<platform::Byte>(a + 1)}), topic);
            std::vector<corvane::core::Operation> operations;
            for (std::size_t i = 0; i < length / authors; ++i)
                operations.push_back(log.next(body));
            if (!test_support::store_in_topic(store, operations, topic, loop))
                platform::invariant_broken("the benchmark's holder refused its operations");
        }
    }

    const std::string& path() const { return path_; }

private:
    test_support::TempDir dir_;
    std::string path_;
};

/// A started node with the loop it was started on.
struct BenchNode {
    explicit BenchNode(corvane::node::NodeBuilder builder = {}) {
        builder.bind_ip_v4(boost::asio::ip::address_v4::loopback())
            .bind_ip_v6(boost::asio::ip::address_v6::loopback())
            .mdns_mode(corvane::net::MdnsDiscoveryMode::Disabled);
        auto started = loop.block_on(std::move(builder).spawn());
        if (!started)
            platform::invariant_broken("a benchmark node did not start");
        node.emplace(*std::move(started));
    }

    rt::ActorSpawner loop;
    std::optional<corvane::node::Node> node;
};

/// Tells `to` that `node_id`, reached through `info`, follows the sync overlay of `topic`.
inline bool introduce(BenchNode& to, const corvane::core::VerifyingKey& node_id,
                      corvane::addrs::TransportInfo info, const corvane::core::Topic& topic) {
    const auto& book = to.node->network().address_book();
    return to.loop.block_on(book.insert_transport_info(node_id, std::move(info))).has_value() &&
           book.set_topics(node_id, {corvane::net::log_sync_overlay_id(topic)}).has_value();
}

/// Tells `to` where `from` is, once `from` has published its addresses, and that it follows the
/// sync overlay of `topic`.
inline bool introduce(BenchNode& from, BenchNode& to, const corvane::core::Topic& topic) {
    const auto& book = from.node->network().address_book();
    auto info = from.loop.block_on(rt::with_timeout(
        test_support::published_transports(book, from.node->id()), std::chrono::minutes(5)));
    return info && *info && introduce(to, from.node->id(), **info, topic);
}

} // namespace bench_support
