/*
 * Lets tasks on any thread use a connection whose state lives in a shared ConnectionCore.
 * Questions about state take the core's mutex and park on its changes until the answer is known,
 * while opening and closing are posted to the core. Every handle holds the same ConnectionLease,
 * and the lease's end closes the connection.
 */
#include "platform/quic/connection.hpp"

#include "platform/base/invariant.hpp"
#include "platform/quic/connection_core.hpp"
#include "platform/quic/connection_lease.hpp"

#include <boost/asio/post.hpp>

namespace platform::quic {

using Phase = ConnectionCore::Phase;

// The posted call holds its own reference to the core, which therefore outlives the lease. If a
// close is already under way, this one is ignored and the earlier code and reason stand.
ConnectionLease::~ConnectionLease() {
    core->post([connection = core] { connection->close(0, ""); });
}

Connection::Connection(std::shared_ptr<ConnectionLease> lease,
                       const addressing::EndpointId& remote_id, const Alpn& alpn)
    : lease_(std::move(lease)), remote_id_(remote_id), alpn_(alpn) {}

bool Connection::on_direct_path() const {
    std::lock_guard lock(lease_->core->mutex);
    return lease_->core->direct_path;
}

// A wake-up may stand for another change of the connection, so the condition is tested again after
// each one.
runtime::Task<bool> Connection::reaches_direct_path() const {
    auto& core = *lease_->core;
    std::unique_lock lock(core.mutex);
    while (!core.direct_path && core.phase != Phase::Closed)
        co_await core.changes.park(lock);
    co_return core.direct_path;
}

// The core answers through a oneshot, possibly much later: a request beyond the peer's stream
// limit waits there until the limit rises. An answer without a value is reported as
// EndpointClosed, apart from an error the core itself sent.
runtime::Task<Result<BiStream, ConnectionError>> Connection::open_bi() {
    auto [sender, answer] =
        runtime::make_oneshot<Result<std::shared_ptr<StreamState>, ConnectionError>>();
    lease_->core->post([core = lease_->core, reply = std::move(sender)]() mutable {
        core->open_stream(std::move(reply));
    });
    auto opened = co_await answer.receive();
    if (!opened)
        co_return std::unexpected(connection_error::EndpointClosed{});
    if (!*opened)
        co_return std::unexpected(opened->error());
    auto state = std::move(**opened);
    co_return BiStream{SendStream(lease_, state), RecvStream(lease_, state)};
}

// Streams queued before the connection ended are still handed out; the error comes once the queue
// is empty.
runtime::Task<Result<BiStream, ConnectionError>> Connection::accept_bi() {
    auto& core = *lease_->core;
    std::unique_lock lock(core.mutex);
    while (core.accepted_streams.empty() && core.phase != Phase::Closed)
        co_await core.changes.park(lock);
    if (core.accepted_streams.empty())
        co_return std::unexpected(*core.error);
    auto state = std::move(core.accepted_streams.front());
    core.accepted_streams.pop_front();
    co_return BiStream{SendStream(lease_, state), RecvStream(lease_, state)};
}

void Connection::close(std::uint64_t code, std::string_view reason) {
    lease_->core->post([core = lease_->core, code, reason = std::string(reason)]() mutable {
        core->close(code, std::move(reason));
    });
}

runtime::Task<ConnectionError> Connection::closed() const {
    auto& core = *lease_->core;
    std::unique_lock lock(core.mutex);
    while (core.phase != Phase::Closed)
        co_await core.changes.park(lock);
    co_return *core.error;
}

Connecting::Connecting(std::shared_ptr<ConnectionLease> lease) : lease_(std::move(lease)) {}

// Returns early on a server, where the choice is published before the handshake ends. A choice
// already made is returned even if the connection has closed since.
runtime::Task<Result<Alpn, ConnectionError>> Connecting::alpn() const {
    auto& core = *lease_->core;
    std::unique_lock lock(core.mutex);
    while (!core.chosen_alpn && core.phase == Phase::Handshaking)
        co_await core.changes.park(lock);
    if (core.chosen_alpn)
        co_return *core.chosen_alpn;
    co_return std::unexpected(*core.error);
}

// A connection that was established and closed before this task ran again still yields a
// Connection, because remote_id is set on establishment and stays. The error is returned when the
// handshake itself never succeeded.
runtime::Task<Result<Connection, ConnectionError>> Connecting::established() const {
    auto& core = *lease_->core;
    std::unique_lock lock(core.mutex);
    while (core.phase == Phase::Handshaking)
        co_await core.changes.park(lock);
    if (core.phase == Phase::Closed && !core.remote_id)
        co_return std::unexpected(*core.error);
    if (!core.remote_id || !core.chosen_alpn)
        invariant_broken("an established connection has a proven remote and a protocol");
    co_return Connection(lease_, *core.remote_id, *core.chosen_alpn);
}

Incoming::Incoming(std::shared_ptr<ConnectionLease> lease) : lease_(std::move(lease)) {}

// Moves the lease into the Connecting, so this handle's end no longer closes the connection. On an
// error the lease stays here and goes with the handle.
Result<Connecting, ConnectionError> Incoming::accept() && {
    auto& core = *lease_->core;
    std::lock_guard lock(core.mutex);
    if (core.phase == Phase::Closed)
        return std::unexpected(*core.error);
    return Connecting(std::move(lease_));
}

} // namespace platform::quic
