#include "corvane/net/endpoint/connection_actor.hpp"

#include "corvane/net/address_book/address_book_discovery.hpp"
#include "platform/runtime/time.hpp"

namespace corvane::net {
namespace {

namespace step = connection_layer_step;
using platform::quic::Connection;
using platform::runtime::ActorResult;
using platform::runtime::Task;

template <typename E> ConnectionActorError layer_error(const E& error, std::string_view at) {
    return connection_actor_error::ConnectionLayer{error.message(), at};
}

/// The connect call and the handshake. The layer dials the id in `remote` and refuses a peer
/// that proves another key, so a record can never lead to another node than the one asked for.
Task<platform::Result<Connection, ConnectionActorError>>
dial(platform::quic::Endpoint endpoint, platform::addressing::EndpointAddress remote,
     platform::quic::Alpn protocol, std::optional<platform::quic::TransportConfig> config) {
    auto connecting = co_await endpoint.connect(remote, protocol, std::move(config));
    if (!connecting)
        co_return std::unexpected(layer_error(connecting.error(), step::connect_with_opts));
    auto connection = co_await connecting->established();
    if (!connection)
        co_return std::unexpected(layer_error(connection.error(), step::connecting));
    co_return *std::move(connection);
}

/// An attempt that outlived its limit ends as a handshake that timed out.
platform::Result<Connection, ConnectionActorError> out_of_time() {
    return std::unexpected(
        layer_error(platform::quic::ConnectionError(platform::quic::connection_error::TimedOut{}),
                    step::connecting));
}

} // namespace

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<ActorResult> ConnectionActor::start(Context& context) {
    if (auto posted = context.self().send(*std::move(args_)); !posted)
        co_return std::unexpected(platform::runtime::ActorError(posted.error().error()));
    args_.reset();
    co_return ActorResult{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<ActorResult> ConnectionActor::handle(Args args, Context& context) {
    auto attempt = std::visit(
        [&](auto& kind) -> Attempt {
            if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, Connect>) {
                return connect(std::move(kind), args.report_outcome);
            } else {
                return accept(std::move(kind), args.report_outcome);
            }
        },
        args.kind);
    if (auto done = co_await std::move(attempt); !done)
        co_return std::unexpected(done.error());
    context.stop();
    co_return ActorResult{};
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
ConnectionActor::Attempt
ConnectionActor::connect(Connect request, const std::function<void(ConnectionOutcome)>& report) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    const auto node_id = node_id_of(request.remote.id);
    auto bounded = co_await platform::runtime::with_timeout(
        dial(request.endpoint, request.remote, request.protocol, request.config), request.limit);
    auto connection = bounded ? *std::move(bounded) : out_of_time();
    report(ConnectionOutcome{OutgoingDirection{request.remote}, node_id, !connection});
    if (connection) {
        (void)std::move(request.reply).send(*std::move(connection));
        co_return platform::Result<void, ConnectionActorError>{};
    }
    auto text = connection.error().message();
    (void)std::move(request.reply)
        .send(std::unexpected(connect_error::Connection{connection.error()}));
    co_return std::unexpected(connection_actor_error::ConnectionAttemptFailed{std::move(text)});
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
ConnectionActor::Attempt
ConnectionActor::accept(Accept request, const std::function<void(ConnectionOutcome)>& report) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto connecting = std::move(request.incoming).accept();
    if (!connecting)
        co_return std::unexpected(layer_error(connecting.error(), step::connection));
    auto protocol = co_await connecting->alpn();
    if (!protocol)
        co_return std::unexpected(layer_error(protocol.error(), step::alpn));
    // Only the look-up holds the table: the handler's steps wait on the peer, and a silent peer
    // must not hold up a registration, nor the endpoint actor behind it.
    auto handler = (co_await request.table.read())->find(*protocol);
    if (!handler)
        co_return std::unexpected(connection_actor_error::InvalidAlpnHandshake{*protocol});
    auto connection = co_await handler->on_accepting(*connecting);
    if (!connection)
        co_return std::unexpected(layer_error(connection.error(), step::accept));
    report(ConnectionOutcome{IncomingDirection{}, node_id_of(connection->remote_id()), false});
    (void)co_await handler->accept(*std::move(connection));
    co_return platform::Result<void, ConnectionActorError>{};
}

} // namespace corvane::net
