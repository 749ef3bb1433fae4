/*
 * Turns calls from other components into messages to the endpoint actor. `actor()` copies the
 * actor's reference out of the lock-guarded slot, and the request then goes through that copy,
 * either as a call that awaits an answer or as a send that does not. `set_actor` has to run first:
 * a request on an empty slot breaks an invariant instead of returning an error.
 */
#include "corvane/net/endpoint/endpoint_api.hpp"

#include "platform/base/invariant.hpp"

namespace corvane::net {
namespace {

EndpointError rpc_error(platform::runtime::CallError error) {
    return endpoint_error::ActorRpc{std::move(error)};
}

} // namespace

EndpointApi::EndpointApi() : slot_(std::nullopt) {}

platform::runtime::Task<void>
EndpointApi::set_actor(platform::runtime::ActorRef<EndpointActor> actor) const {
    auto slot = co_await slot_.write();
    *slot = std::move(actor);
}

platform::runtime::Task<platform::runtime::ActorRef<EndpointActor>> EndpointApi::actor() const {
    auto slot = co_await slot_.read();
    if (!*slot)
        platform::invariant_broken("actor spawned in builder");
    // The reference is copied out and the read lock ends with this coroutine, so a long connection
    // attempt does not hold the slot.
    co_return **slot;
}

platform::runtime::Task<EndpointResult<platform::quic::Endpoint>> EndpointApi::endpoint() const {
    auto answered = co_await (co_await actor()).call(EndpointActor::GetEndpoint{});
    if (!answered)
        co_return std::unexpected(rpc_error(answered.error()));
    co_return *std::move(answered);
}

platform::runtime::Task<EndpointResult<void>>
EndpointApi::register_protocol(std::string protocol, std::shared_ptr<AlpnHandler> handler) const {
    auto sent = (co_await actor())
                    .send(EndpointActor::RegisterProtocol{std::move(protocol), std::move(handler)});
    // A failed send is wrapped as `CallMessaging`, so that callers see the same `ActorRpc` case
    // that a failed call gives them.
    if (!sent) {
        co_return std::unexpected(
            rpc_error(platform::runtime::CallMessaging{sent.error().error()}));
    }
    co_return EndpointResult<void>{};
}

platform::runtime::Task<EndpointResult<platform::quic::Connection>>
EndpointApi::connect(core::VerifyingKey node_id, std::string protocol) const {
    return connect_with_config(node_id, std::move(protocol), std::nullopt);
}

platform::runtime::Task<EndpointResult<platform::quic::Connection>>
EndpointApi::connect_with_config(core::VerifyingKey node_id, std::string protocol,
                                 std::optional<platform::quic::TransportConfig> config) const {
    auto answered =
        co_await (co_await actor())
            .call(EndpointActor::ConnectNode{node_id, std::move(protocol), std::move(config), {}});
    // Two results are nested: the outer one fails when the call to the actor failed, the inner one
    // when the actor answered that the attempt did.
    if (!answered)
        co_return std::unexpected(rpc_error(answered.error()));
    if (!*answered)
        co_return std::unexpected(endpoint_error::Connect{answered->error()});
    co_return **std::move(answered);
}

} // namespace corvane::net
