#pragma once

#include "corvane/addrs/transport_info.hpp"
#include "corvane/core/verifying_key.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

namespace corvane::addrs {

/// Connection statistics kept about a node. Times are microseconds since the UNIX epoch.
struct NodeMetrics {
    std::uint64_t failed_connections = 0;
    std::uint64_t successful_connections = 0;
    std::optional<std::uint64_t> last_failed_at;
    std::optional<std::uint64_t> last_succeeded_at;

    static constexpr auto fields = std::tuple{
        platform::cbor::Field{"failed_connections", &NodeMetrics::failed_connections},
        platform::cbor::Field{"successful_connections", &NodeMetrics::successful_connections},
        platform::cbor::Field{"last_failed_at", &NodeMetrics::last_failed_at},
        platform::cbor::Field{"last_succeeded_at", &NodeMetrics::last_succeeded_at}};
    // Fixed text: callers rely on it.
    static constexpr std::string_view expected = "struct NodeMetrics";

    void count_failure(std::uint64_t now) {
        ++failed_connections;
        last_failed_at = now;
    }
    void count_success(std::uint64_t now) {
        ++successful_connections;
        last_succeeded_at = now;
    }

    bool operator==(const NodeMetrics&) const = default;
};

/// What the address book knows about one node.
struct NodeInfo {
    core::VerifyingKey node_id;
    bool bootstrap = false;
    NodeMetrics metrics;
    std::optional<TransportInfo> transports;

    static constexpr auto fields =
        std::tuple{platform::cbor::Field{"node_id", &NodeInfo::node_id},
                   platform::cbor::Field{"bootstrap", &NodeInfo::bootstrap},
                   platform::cbor::Field{"metrics", &NodeInfo::metrics},
                   platform::cbor::Field{"transports", &NodeInfo::transports}};
    // Fixed text: callers rely on it.
    static constexpr std::string_view expected = "struct NodeInfo";

    /// A node known by its id alone.
    static NodeInfo new_node(const core::VerifyingKey& node_id) { return {node_id}; }

    /// Takes `info` when it checks out against the node's id and is strictly newer than what the
    /// record holds; answers whether the record changed.
    platform::Result<bool, NodeInfoError> update_transports(TransportInfo info);

    platform::Bytes encode() const;
    static platform::Result<NodeInfo, platform::cbor::DecodeError> decode(platform::ByteView bytes);

    bool operator==(const NodeInfo&) const = default;
};

} // namespace corvane::addrs

template <>
struct platform::cbor::Codec<corvane::addrs::NodeMetrics>
    : platform::cbor::FieldsCodec<corvane::addrs::NodeMetrics> {};

template <>
struct platform::cbor::Codec<corvane::addrs::NodeInfo>
    : platform::cbor::FieldsCodec<corvane::addrs::NodeInfo> {};
