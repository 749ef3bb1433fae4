#include "corvane/net/sync/sync_session.hpp"

#include "corvane/sync/protocols/topic_handshake.hpp"
#include "platform/runtime/task_handle.hpp"

#include <boost/asio/this_coro.hpp>

namespace corvane::net {

namespace rt = platform::runtime;
using Outcome = platform::Result<void, SyncSessionError>;

namespace {

/// Waits until the peer has finished its half of the log sync's stream: then all it sent has
/// been read, and what this side sent has reached it.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
rt::Task<void> peer_finished(sync::TopicLogSyncReader& reader) {
    for (;;) {
        auto next = co_await reader.next();
        if (!next || !*next)
            co_return;
    }
}

/// Closes the connection once the topic manager fires `closing`; a dropped closer leaves it.
rt::Task<void> close_when(SessionClosing closing, platform::quic::Connection connection) {
    if (co_await closing.receive())
        connection.close(1, SyncSession::closed_reason);
}

/// Watches `closing` while the session holds `connection`.
rt::Task<rt::TaskHandle> watch(SessionClosing closing, platform::quic::Connection connection) {
    co_return rt::TaskHandle::spawn(co_await boost::asio::this_coro::executor,
                                    close_when(std::move(closing), std::move(connection)));
}

/// Runs the topic log sync on `stream` and, once it is over, closes the connection with
/// `reason`; after a failure the connection is only released.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
rt::Task<Outcome> sync_and_close(sync::TopicLogSyncConfig protocol,
                                 platform::quic::BiStream& stream,
                                 platform::quic::Connection& connection, std::string_view reason) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    sync::TopicLogSyncWriter writer(stream.send);
    sync::TopicLogSyncReader reader(stream.recv);
    auto synced = co_await sync::TopicLogSync::run(std::move(protocol), writer, reader);
    if (!synced)
        co_return std::unexpected(sync_session_error::Sync{synced.error()});
    (void)co_await rt::with_timeout(peer_finished(reader), SyncSession::close_linger);
    connection.close(0, reason);
    co_return Outcome{};
}

} // namespace

SyncSession::SyncSession(EndpointApi endpoint) : endpoint_(std::move(endpoint)) {}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncSession::handle(sync_session_message::Initiate request, Context& context) -> Task<Result> {
    auto outcome = co_await initiate(std::move(request));
    if (!outcome)
        co_return std::unexpected(rt::ActorError(outcome.error()));
    context.stop(std::string(completed_reason));
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncSession::handle(sync_session_message::Accept request, Context& context) -> Task<Result> {
    auto outcome = co_await accept(std::move(request));
    if (!outcome)
        co_return std::unexpected(rt::ActorError(outcome.error()));
    context.stop(std::string(completed_reason));
    co_return Result{};
}

auto SyncSession::initiate(sync_session_message::Initiate request) -> Task<Outcome> {
    auto connection = co_await endpoint_.connect(request.node_id, request.protocol_id);
    if (!connection)
        co_return std::unexpected(sync_session_error::Endpoint{connection.error()});
    const auto watching = co_await watch(std::move(request.closing), *connection);
    auto first = co_await connection->open_bi();
    if (!first)
        co_return std::unexpected(sync_session_error::Connection{first.error()});
    {
        sync::TopicHandshakeWriter writer(first->send);
        sync::TopicHandshakeReader reader(first->recv);
        auto [events, unread] = rt::make_bounded_queue<sync::TopicHandshakeEvent>(128);
        if (auto agreed =
                co_await sync::TopicHandshake::initiate(request.topic, writer, reader, events);
            !agreed)
            co_return std::unexpected(sync_session_error::Handshake{agreed.error()});
    }
    auto second = co_await connection->open_bi();
    if (!second)
        co_return std::unexpected(sync_session_error::Connection{second.error()});
    // The first stream stays held until the connection goes: dropping its receiving half early
    // would ask the peer to stop sending on it.
    co_return co_await sync_and_close(std::move(request.protocol), *second, *connection,
                                      initiate_completed);
}

auto SyncSession::accept(sync_session_message::Accept request) -> Task<Outcome> {
    const auto watching = co_await watch(std::move(request.closing), request.connection);
    auto stream = co_await request.connection.accept_bi();
    if (!stream)
        co_return std::unexpected(sync_session_error::Connection{stream.error()});
    co_return co_await sync_and_close(std::move(request.protocol), *stream, request.connection,
                                      accept_completed);
}

} // namespace corvane::net
