#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/core/verified_operation.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/store/store_connection.hpp"
#include "corvane/sync/protocols/log_sync_error.hpp"
#include "corvane/sync/protocols/log_sync_message.hpp"
#include "corvane/sync/protocols/seen_hashes.hpp"
#include "corvane/sync/protocols/sync_channel.hpp"
#include "corvane/sync/protocols/sync_counters.hpp"
#include "corvane/sync/protocols/sync_event.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

namespace corvane::sync {

/// The operations of one log to send: after `from` (from the first when absent) up to `to`.
struct LogRange {
    std::optional<std::uint64_t> from;
    std::uint64_t to = 0;
    bool operator==(const LogRange&) const = default;
};

/// What this side sends, by author and log, both in byte order.
using ToSendMap = std::map<core::VerifyingKey, std::map<core::LogId, LogRange>>;

/// What a receive gave: a message, the end of the stream (none), or a failure.
using LogSyncReceived = platform::Result<std::optional<LogSyncMessage>, SyncChannelError>;

/// An operation of the peer's, read but not yet checked, with the counters as they stood once
/// it was read: its event reports those, however far the reading has gone on since.
struct UncheckedOperation {
    core::Operation operation;
    SyncCounters counters;
};

/// What an initial sync hands to live mode.
struct LogSyncOutcome {
    SeenHashes seen;
    SyncCounters counters;
};

/// One side of the initial sync of logs, without I/O: its driver runs the store queries and
/// the stream, and hands each result in. Both sides take the same steps: `Have`, then
/// `PreSync` or `Done`, then operations and one `Done` from each side that announced any.
///
/// The exchange may read and send at the same time: `received` and `sending` do not depend
/// on each other's order.
class LogSyncSide {
public:
    /// `log_id` is the one every operation of the synced topic's logs carries.
    LogSyncSide(core::LogId log_id, std::size_t seen_capacity);

    /// The log id every operation of the synced logs carries.
    const core::LogId& log_id() const { return log_id_; }

    /// `Have` with the local heights.
    LogSyncMessage have(LogHeights local);
    /// The peer's `Have`, from which the to-send map follows.
    platform::Result<void, LogSyncError> received_have(LogSyncReceived received);
    const ToSendMap& to_send() const { return to_send_; }

    /// The sizes of the to-send map's ranges in its order, a range that holds nothing as none;
    /// gives `PreSync`, or `Done` when there is nothing to send.
    LogSyncMessage announce(std::span<const std::optional<store::LogSize>> sizes);
    /// The peer's `PreSync` or `Done`; the event that starts the exchange.
    platform::Result<SyncEvent, LogSyncError> received_totals(LogSyncReceived received);

    /// Whether the peer has more to send.
    bool receiving() const { return !remote_done_; }
    /// One message of the exchange, counted and decoded: an operation not seen before comes
    /// back to have its signature checked, which the driver may do for several side by side,
    /// and then goes to `checked`.
    platform::Result<std::optional<UncheckedOperation>, LogSyncError>
    received(LogSyncReceived received);
    /// The checks of one operation that `received` gave, in the order it gave them: the event
    /// of a new one, nothing for one that an operation before it already brought (both may
    /// have been checked at once), or the failure that ends the exchange.
    platform::Result<std::optional<SyncEvent>, LogSyncError>
    checked(const SyncCounters& counters_when_read,
            platform::Result<core::VerifiedOperation, core::OperationError> checks);

    /// Counts `operation` as sent and gives its message.
    LogSyncMessage sending(core::Operation operation);
    /// `Done` after the last operation, unless `Done` was sent already: none then.
    std::optional<LogSyncMessage> finish_sending();

    LogSyncOutcome outcome() &&;

private:
    platform::Result<LogSyncMessage, LogSyncError> expect(LogSyncReceived received) const;
    platform::Result<std::optional<UncheckedOperation>, LogSyncError>
    received_operation(log_sync_message::Operation message);

    core::LogId log_id_;
    LogHeights local_;
    ToSendMap to_send_;
    SyncCounters counters_;
    SeenHashes seen_;
    bool local_done_ = false;
    bool remote_done_ = false;
};

} // namespace corvane::sync
