#pragma once

#include "corvane/net/address_book/address_book.hpp"
#include "corvane/net/discovery/discovery_config.hpp"
#include "corvane/net/discovery/discovery_session.hpp"
#include "corvane/net/discovery/random_walker.hpp"
#include "corvane/net/endpoint/endpoint_api.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace corvane::net {

struct DiscoveryManagerArgs {
    DiscoveryConfig config;
    /// Seeds every walker's generator, each from its own draws, so that walkers choose apart.
    platform::crypto::SeededRandom random;
    AddressBook address_book;
    EndpointApi endpoint;
    core::VerifyingKey own_node_id;
};

/// Runs peer discovery for the node: its walkers pick nodes, a session runs the exchange with
/// each of them and with each peer that connects, and what a session learned goes into the
/// address book: the signed addresses it received, which the book checks, and the topics shared
/// with the peer. Walkers and sessions run on a thread of the manager's own, linked to it; a
/// walker that ends ends the manager.
class DiscoveryManager {
public:
    /// Sessions that peers opened and that still run; a connection past it is closed at once.
    static constexpr std::size_t max_accepted_sessions = 64;
    /// The events kept for a subscriber that reads slowly.
    static constexpr std::size_t event_capacity = 64;
    /// The idle time-out of the connections the manager's sessions open.
    static constexpr std::chrono::milliseconds connection_idle_timeout{3'000};

    using Message = DiscoveryManagerMessage;
    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<DiscoveryManager>;

    explicit DiscoveryManager(DiscoveryManagerArgs args);

    /// Starts the walkers; their start failing fails the manager's.
    Task<Result> start(Context& context);
    Task<Result> handle(discovery_manager_message::Initialise initialise, Context& context);
    Task<Result> handle(discovery_manager_message::InitiateSession initiate, Context& context);
    Task<Result> handle(discovery_manager_message::AcceptSession accept, Context& context);
    Task<Result> handle(discovery_manager_message::SessionEnded ended);
    Task<Result> handle(discovery_manager_message::SessionFailed failed);
    Task<Result> handle(discovery_manager_message::ResetWalkers reset);
    Task<Result> handle(discovery_manager_message::Subscribe subscribe);
    Task<Result> handle(discovery_manager_message::Metrics metrics);
    Task<Result> on_supervision(platform::runtime::SupervisionEvent event, Context& context);
    Task<Result> stop(Context& context);

private:
    struct WalkerInfo {
        platform::runtime::ActorRef<RandomWalker> walker;
        std::uint64_t index;
        /// The result of the last successful session this walker asked for.
        std::optional<DiscoveryResult> last_result;
    };
    struct SessionInfo {
        core::VerifyingKey remote_node_id;
        std::uint64_t session_id;
        /// The walker that asked for the session; none when the peer opened it.
        std::optional<platform::runtime::ActorId> walker;
        platform::runtime::Clock::time_point started_at;
        platform::runtime::ActorRef<DiscoverySession> session;
    };

    Task<Result> start_session(core::VerifyingKey node_id,
                               std::optional<platform::quic::Connection> connection,
                               std::optional<platform::runtime::ActorId> walker, Context& context);
    /// Whether the book's record says the node's last attempt failed after its last success.
    Task<bool> is_stale(const core::VerifyingKey& node_id);
    /// Stores the received transport infos in key order, up to the first the book refuses;
    /// the count of those it took as newer, 0 when the book could not be reached.
    Task<std::uint64_t> store_result(const DiscoveryResult& result);
    void report_failure_to(platform::runtime::ActorId walker);
    std::size_t accepted_sessions() const;

    AddressBook address_book_;
    EndpointApi endpoint_;
    core::VerifyingKey own_node_id_;
    DiscoveryConfig config_;
    platform::crypto::SeededRandom random_;
    std::unique_ptr<platform::runtime::ActorSpawner> children_;
    platform::runtime::WakeSignal reset_;
    std::unordered_map<platform::runtime::ActorId, WalkerInfo> walkers_;
    std::unordered_map<platform::runtime::ActorId, SessionInfo> sessions_;
    std::uint64_t next_session_id_ = 0;
    std::shared_ptr<const platform::quic::TransportConfig> transport_config_;
    platform::runtime::BroadcastSender<DiscoveryEvent> events_;
    DiscoveryMetrics metrics_;
    std::optional<platform::runtime::TaskHandle> own_node_watcher_;
};

} // namespace corvane::net
