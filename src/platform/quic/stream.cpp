/*
 * Carries out writes, flushes, finishes and reads on one stream by working on a StreamState shared
 * with the transport side under the connection's mutex. Writing fills the send buffer and
 * schedules a flush; reading drains the receive buffer and posts credit back in batches. A write,
 * flush or read that cannot progress parks on the shared waiters and tests its conditions again
 * after waking, so an end or failure recorded meanwhile is noticed.
 */
#include "platform/quic/stream.hpp"

#include "platform/quic/connection_core.hpp"
#include "platform/quic/connection_lease.hpp"

namespace platform::quic {

namespace {

using runtime::StreamError;
using runtime::stream_error::BrokenPipe;
using runtime::stream_error::Failed;

} // namespace

SendStream::SendStream(std::shared_ptr<ConnectionLease> lease, std::shared_ptr<StreamState> state)
    : lease_(std::move(lease)), state_(std::move(state)) {}

SendStream::~SendStream() {
    // A moved-from half has a null state_ and must not finish the stream its successor now owns.
    if (!state_)
        return;
    auto& core = *lease_->core;
    std::lock_guard lock(core.mutex);
    if (state_->finish_requested || state_->failure || state_->send_stopped)
        return;
    state_->finish_requested = true;
    core.schedule_flush_locked();
}

runtime::Task<Result<std::size_t, StreamError>> SendStream::write(ByteView bytes) {
    auto& core = *lease_->core;
    std::unique_lock lock(core.mutex);
    for (;;) {
        if (state_->failure)
            co_return std::unexpected(*state_->failure);
        if (state_->send_stopped)
            co_return std::unexpected(BrokenPipe{});
        if (state_->finish_requested)
            co_return std::unexpected(Failed{"the stream was already finished"});
        if (bytes.empty())
            co_return 0;
        // Only part of the bytes may fit, so the caller must write the rest again; zero means the
        // buffer is full and the writer has to wait.
        if (const auto taken = state_->send.append(bytes); taken > 0) {
            core.schedule_flush_locked();
            co_return taken;
        }
        co_await state_->waiters.park(lock);
    }
}

runtime::Task<Result<void, StreamError>> SendStream::flush() {
    auto& core = *lease_->core;
    std::unique_lock lock(core.mutex);
    // The target is fixed on entry, so bytes appended later do not prolong this flush. It waits
    // for bytes to be marked sent, not for their acknowledgement.
    const auto target = state_->send.end();
    core.schedule_flush_locked();
    while (state_->send.sent() < target) {
        if (state_->failure)
            co_return std::unexpected(*state_->failure);
        if (state_->send_stopped)
            co_return std::unexpected(BrokenPipe{});
        co_await state_->waiters.park(lock);
    }
    co_return Result<void, StreamError>{};
}

runtime::Task<Result<void, StreamError>> SendStream::finish() {
    auto& core = *lease_->core;
    std::lock_guard lock(core.mutex);
    if (state_->failure)
        co_return std::unexpected(*state_->failure);
    if (state_->send_stopped)
        co_return std::unexpected(BrokenPipe{});
    if (state_->finish_requested)
        co_return std::unexpected(Failed{"the stream was already finished"});
    state_->finish_requested = true;
    core.schedule_flush_locked();
    co_return Result<void, StreamError>{};
}

RecvStream::RecvStream(std::shared_ptr<ConnectionLease> lease, std::shared_ptr<StreamState> state)
    : lease_(std::move(lease)), state_(std::move(state)) {}

RecvStream::~RecvStream() {
    if (!state_)
        return;
    auto& core = *lease_->core;
    std::lock_guard lock(core.mutex);
    if (state_->peer_finished || state_->peer_reset || state_->failure)
        return;
    state_->read_stopped = true;
    // The posted call owns copies of the core handle and the id, because this object may be gone
    // when it runs.
    core.post([core = lease_->core, id = state_->id] { core->stop_reading(id); });
}

runtime::Task<Result<std::size_t, StreamError>> RecvStream::read(std::span<Byte> buffer) {
    auto& core = *lease_->core;
    std::unique_lock lock(core.mutex);
    for (;;) {
        if (buffer.empty())
            co_return 0;
        // Buffered bytes come before the end, a reset or a failure, so what arrived earlier can
        // still be read.
        if (state_->receive.size() > 0) {
            const auto count = state_->receive.take(buffer);
            state_->unreturned_credit += count;
            // Credit is returned in batches to spare a post per small read. The exchange zeroes
            // the count under the lock, so no byte is credited twice.
            if (state_->unreturned_credit >= ConnectionCore::credit_batch) {
                core.post([core = lease_->core, id = state_->id,
                           credit = std::exchange(state_->unreturned_credit, 0)] {
                    core->return_credit(id, credit);
                });
            }
            co_return count;
        }
        if (state_->peer_finished)
            co_return 0;
        if (state_->peer_reset)
            co_return std::unexpected(BrokenPipe{});
        if (state_->failure)
            co_return std::unexpected(*state_->failure);
        co_await state_->waiters.park(lock);
    }
}

} // namespace platform::quic
