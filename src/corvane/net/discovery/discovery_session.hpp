#pragma once

#include "corvane/net/discovery/discovery_messages.hpp"
#include "corvane/net/endpoint/endpoint_api.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/quic/transport_config.hpp"
#include "platform/runtime/actor.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace corvane::net {

/// The most a session may take, from its start to its report. The connection's idle time-out
/// ends a silent peer's session sooner on the connecting side; this bounds one that trickles,
/// and the accepting side, whose connection the peer set up.
inline constexpr std::chrono::seconds discovery_session_time_limit{20};

/// What a session is started with.
struct DiscoverySessionArgs {
    /// The accepted connection when the peer opened it; none when the session connects.
    std::optional<platform::quic::Connection> connection;
    store::SqliteStore store;
    EndpointApi endpoint;
    DiscoveryManagerMailbox manager;
    /// The settings of the connection the session opens; not used on an accepted one.
    std::shared_ptr<const platform::quic::TransportConfig> transport_config;
    core::VerifyingKey my_node_id;
    core::VerifyingKey remote_node_id;
};

/// Runs one discovery exchange with one node, as Alice when it connects and as Bob on an accepted
/// connection, reports what it learned to the manager and stops. A failure ends it as failed,
/// and the manager hears of it through supervision alone; nothing is retried.
class DiscoverySession {
public:
    using Message = std::variant<DiscoverySessionArgs>;
    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<DiscoverySession>;

    explicit DiscoverySession(DiscoverySessionArgs args) : args_(std::move(args)) {}

    /// Posts the start record to the session itself, its only message.
    Task<Result> start(Context& context);
    Task<Result> handle(DiscoverySessionArgs args, Context& context);

private:
    std::optional<DiscoverySessionArgs> args_;
};

} // namespace corvane::net
