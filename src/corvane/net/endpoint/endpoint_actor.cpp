#include "corvane/net/endpoint/endpoint_actor.hpp"

#include "corvane/net/address_book/address_book_discovery.hpp"
#include "corvane/net/endpoint/protocol_id.hpp"
#include "corvane/net/endpoint/routable_address.hpp"
#include "platform/base/invariant.hpp"

namespace corvane::net {
namespace {

using platform::runtime::ActorResult;
using platform::runtime::Task;

/// Keeps an idle connection open by pinging well inside the idle time-out.
platform::quic::TransportConfig endpoint_transport() {
    platform::quic::TransportConfig config;
    config.keep_alive_interval = std::chrono::seconds(5);
    config.max_idle_timeout = std::chrono::seconds(10);
    return config;
}

/// Hands every incoming connection to the actor, until the endpoint closes.
Task<void> accept_loop(platform::quic::Endpoint endpoint,
                       platform::runtime::ActorRef<EndpointActor> actor) {
    while (auto incoming = co_await endpoint.accept()) {
        // An actor that has stopped drops the connection, which refuses it.
        (void)actor.send(EndpointActor::IncomingConnection{*std::move(incoming)});
    }
}

/// The endpoint address to dial the node at: the first address of its record, which must be
/// the node's own, or nothing.
std::optional<platform::addressing::EndpointAddress>
address_of(const std::optional<addrs::NodeInfo>& info, const core::VerifyingKey& node_id) {
    if (!info || !info->transports || info->transports->addresses().empty())
        return std::nullopt;
    const auto& first = info->transports->addresses().front();
    if (first.node_id() != node_id)
        return std::nullopt;
    return first.endpoint;
}

} // namespace

EndpointActor::EndpointActor(EndpointSettings settings)
    : settings_(std::move(settings)), transport_(endpoint_transport()) {}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
EndpointActor::Handled EndpointActor::start(Context& context) {
    if (auto posted = context.self().send(Bind{}); !posted)
        co_return std::unexpected(platform::runtime::ActorError(posted.error().error()));
    children_ = std::make_unique<platform::runtime::ActorSpawner>();
    co_return ActorResult{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
EndpointActor::Handled EndpointActor::handle(Bind, Context& context) {
    platform::quic::EndpointOptions options(
        platform::crypto::Ed25519KeyPair::from_seed(settings_.signing_key.to_bytes()));
    options.transport = transport_;
    options.lookup =
        std::make_shared<AddressBookDiscovery>(settings_.address_book, settings_.signing_key);
    options.ipv4_bind = settings_.ipv4_bind;
    options.ipv6_bind = settings_.ipv6_bind;
    options.relays = settings_.relay_map;
    auto endpoint = platform::quic::Endpoint::bind(std::move(options));
    if (!endpoint)
        co_return std::unexpected(platform::runtime::ActorError(endpoint.error()));
    endpoint_ = *std::move(endpoint);
    accept_loop_ = platform::runtime::TaskHandle::spawn(context.executor(),
                                                        accept_loop(*endpoint_, context.self()));
    co_return ActorResult{};
}

EndpointActor::Handled EndpointActor::handle(GetEndpoint request) {
    (void)std::move(request.reply).send(bound());
    co_return ActorResult{};
}

EndpointActor::Handled EndpointActor::handle(RegisterProtocol request) {
    const auto id = protocol_id(request.protocol, settings_.network_id);
    auto table = co_await table_.write();
    table->insert(id, std::move(request.handler));
    bound().set_alpns(table->identifiers());
    co_return ActorResult{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
EndpointActor::Handled EndpointActor::handle(ConnectNode request, Context& context) {
    const auto protocol = protocol_id(request.protocol, settings_.network_id);
    auto info = co_await settings_.address_book.node_info(request.node_id);
    if (!info) {
        (void)std::move(request.reply)
            .send(std::unexpected(connect_error::AddressBook{info.error()}));
        co_return ActorResult{};
    }
    auto remote = address_of(*info, request.node_id);
    if (!remote) {
        (void)std::move(request.reply)
            .send(std::unexpected(connect_error::TransportInfoMissing{request.node_id}));
        co_return ActorResult{};
    }
    // The layer bounds the address lookup and the handshake by the handshake time-out each.
    const auto limit = 2 * request.config.value_or(transport_).handshake_timeout;
    ConnectionActor::Connect connect{protocol,           std::move(request.reply),  bound(),
                                     *std::move(remote), std::move(request.config), limit};
    co_return co_await spawn_child(std::move(connect), context);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
EndpointActor::Handled EndpointActor::handle(IncomingConnection request, Context& context) {
    co_return co_await spawn_child(ConnectionActor::Accept{std::move(request.incoming), table_},
                                   context);
}

EndpointActor::Handled EndpointActor::handle(ConnectionOutcome outcome) {
    // A node that cannot reach the wider network itself learns nothing about a peer from a
    // failed attempt; successes always count.
    const bool outgoing = std::holds_alternative<OutgoingDirection>(outcome.direction);
    if (outgoing && outcome.failed && !has_routable_address())
        co_return ActorResult{};
    (void)settings_.address_book.report_connection(outcome.node_id, outcome.failed);
    co_return ActorResult{};
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
EndpointActor::Handled EndpointActor::on_supervision(platform::runtime::SupervisionEvent,
                                                     Context&) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    // A connection actor's failure concerns its one attempt only.
    co_return ActorResult{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
EndpointActor::Handled EndpointActor::stop(Context&) {
    if (accept_loop_)
        accept_loop_->abort();
    if (endpoint_)
        co_await std::exchange(endpoint_, std::nullopt)->close();
    co_return ActorResult{};
}

platform::quic::Endpoint& EndpointActor::bound() {
    if (!endpoint_)
        platform::invariant_broken(
            "bind always takes place first, an endpoint must exist after this point");
    return *endpoint_;
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
EndpointActor::Handled
EndpointActor::spawn_child(std::variant<ConnectionActor::Connect, ConnectionActor::Accept> attempt,
                           Context& context) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto report = [self = context.self()](ConnectionOutcome outcome) {
        (void)self.send(std::move(outcome));
    };
    // Waits for the child's start only: the child answers a connect's caller itself.
    auto spawned = co_await platform::runtime::spawn<ConnectionActor>(
        *children_, context.as_parent(), ConnectionActor::Args{std::move(attempt), report});
    if (!spawned)
        co_return std::unexpected(platform::runtime::ActorError(spawned.error()));
    co_return ActorResult{};
}

bool EndpointActor::has_routable_address() {
    for (const auto& address : bound().address().ip_addresses)
        if (is_globally_routable(address.ip))
            return true;
    return false;
}

} // namespace corvane::net
