#pragma once

#include "corvane/net/endpoint/endpoint_actor.hpp"

#include <memory>
#include <optional>
#include <string>

namespace corvane::net {

template <typename T> using EndpointResult = platform::Result<T, EndpointError>;

/// The handle through which other components use the endpoint actor. Copies share one slot,
/// which the network start-up fills when it spawns the actor, before it gives out any copy.
/// Any thread, any task; no call sets a time-out of its own.
class EndpointApi {
public:
    template <typename T> using Task = platform::runtime::Task<T>;

    EndpointApi();

    /// Fills the slot; the network start-up calls it once, right after the spawn.
    Task<void> set_actor(platform::runtime::ActorRef<EndpointActor> actor) const;

    /// The bound endpoint; every call gives a handle to the same one.
    Task<EndpointResult<platform::quic::Endpoint>> endpoint() const;
    /// Returns once the registration is queued, before it has taken effect.
    Task<EndpointResult<void>> register_protocol(std::string protocol,
                                                 std::shared_ptr<AlpnHandler> handler) const;
    /// An established connection to the node, found through the address book.
    Task<EndpointResult<platform::quic::Connection>> connect(core::VerifyingKey node_id,
                                                             std::string protocol) const;
    /// As `connect`, with transport settings of this connection's own.
    Task<EndpointResult<platform::quic::Connection>>
    connect_with_config(core::VerifyingKey node_id, std::string protocol,
                        std::optional<platform::quic::TransportConfig> config) const;

private:
    using Slot =
        platform::runtime::RwLock<std::optional<platform::runtime::ActorRef<EndpointActor>>>;

    Task<platform::runtime::ActorRef<EndpointActor>> actor() const;

    Slot slot_;
};

} // namespace corvane::net
