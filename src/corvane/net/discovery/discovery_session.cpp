/*
 * Carries one discovery session from its start record to its report. start posts the record to the
 * actor itself, and handle runs the work under the time limit: run gets a connection and a stream,
 * then exchange plays one side of the protocol on them. Errors travel up as ActorError values
 * through each step, and only a completed exchange reaches the manager as a SessionEnded message.
 */
#include "corvane/net/discovery/discovery_session.hpp"

#include "corvane/discovery/psi_hash.hpp"

#include <string>

namespace corvane::net {
namespace {

using platform::runtime::ActorError;
using platform::runtime::Task;
using Outcome = platform::Result<DiscoveryResult, ActorError>;

struct SessionTimedOut {
    static constexpr std::string_view name = "SessionTimedOut";
    static constexpr std::string_view text = "discovery session timed out after {} s";
    // The limit in whole seconds, 20 with discovery_session_time_limit as it stands.
    std::int64_t seconds;
};
class SessionTimeoutError : public platform::ErrorOf<SessionTimedOut> {
    using ErrorOf::ErrorOf;
};

/// The exchange on one stream, in the role of the side that opened the connection or of the one
/// that accepted it. The accepting side ends it by closing the connection once it has read the
/// peer's last message; the connecting side keeps the connection until then, so that its last
/// message arrives.
Task<Outcome> exchange(platform::quic::Connection connection, platform::quic::BiStream stream,
                       bool accepted, store::SqliteStore store, core::VerifyingKey my_node_id,
                       core::VerifyingKey remote_node_id) {
    discovery::PsiWriter writer(stream.send);
    discovery::PsiReader reader(stream.recv);
    discovery::PsiHash psi(std::move(store), my_node_id);
    auto outcome = accepted ? co_await psi.bob(writer, reader) : co_await psi.alice(writer, reader);
    if (!outcome)
        co_return std::unexpected(ActorError(outcome.error()));
    if (accepted) {
        connection.close(0, "done");
    } else {
        (void)co_await connection.closed();
    }
    // Both roles give the same kind of result; the peer is named by the id the session was started
    // with.
    co_return DiscoveryResult{remote_node_id, std::move(outcome->common_topics),
                              std::move(outcome->transport_infos)};
}

Task<Outcome> run(DiscoverySessionArgs args) {
    // Fixed before the connection is filled in below: afterwards has_value() is true in both
    // roles, and a connecting session would wait for a stream instead of opening one.
    const bool accepted = args.connection.has_value();
    if (!accepted) {
        auto connected = co_await args.endpoint.connect_with_config(
            args.remote_node_id, std::string(discovery::discovery_alpn), *args.transport_config);
        if (!connected)
            co_return std::unexpected(ActorError(connected.error()));
        args.connection = *std::move(connected);
    }
    auto stream =
        accepted ? co_await args.connection->accept_bi() : co_await args.connection->open_bi();
    if (!stream)
        co_return std::unexpected(ActorError(stream.error()));
    co_return co_await exchange(*args.connection, *std::move(stream), accepted,
                                std::move(args.store), args.my_node_id, args.remote_node_id);
}

} // namespace

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<DiscoverySession::Result> DiscoverySession::start(Context& context) {
    // Moves the record out and leaves args_ empty, so start can run only once for each session.
    if (auto posted = context.self().send(*std::exchange(args_, std::nullopt)); !posted)
        co_return std::unexpected(ActorError(posted.error()));
    co_return Result{};
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<DiscoverySession::Result> DiscoverySession::handle(DiscoverySessionArgs args,
                                                        Context& context) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto manager = args.manager;
    // The mailbox is copied out beforehand because args moves into run. The outcome has two
    // layers: the outer one fails when the time limit passes, the inner one when the session
    // itself fails.
    auto outcome = co_await platform::runtime::with_timeout(run(std::move(args)),
                                                            discovery_session_time_limit);
    if (!outcome) {
        co_return std::unexpected(ActorError(SessionTimeoutError(
            SessionTimedOut{std::chrono::seconds(discovery_session_time_limit).count()})));
    }
    if (!*outcome)
        co_return std::unexpected(outcome->error());
    (void)manager.send(discovery_manager_message::SessionEnded{context.id(), **std::move(outcome)});
    // Reached only after a successful exchange; a report that could not be posted does not turn
    // the session into a failed one.
    context.stop();
    co_return Result{};
}

} // namespace corvane::net
