/*
 * Holds the state of one side of the initial log sync and decides, without I/O, what each message
 * leads to. `have` stores the local heights, `received_have` compares them with the peer's to
 * build the to-send map, and `announce` turns the sizes of those ranges into totals or an early
 * `Done`. In the exchange, `received` gives operations to check and `checked` turns the results
 * into events, while `sending` and `finish_sending` serve the other direction. Both directions
 * share the counters and the set of seen hashes.
 */
#include "corvane/sync/protocols/log_sync_side.hpp"

#include "platform/base/invariant.hpp"

namespace corvane::sync {

namespace message = log_sync_message;
using platform::Result;

namespace {

/// The ranges of one author's logs that the peer lacks.
std::map<core::LogId, LogRange> ranges_for(const std::map<core::LogId, std::uint64_t>& local,
                                           const std::map<core::LogId, std::uint64_t>* remote) {
    std::map<core::LogId, LogRange> ranges;
    // Equal heights leave nothing to send, so the walk over the logs is skipped.
    if (remote && *remote == local)
        return ranges;
    // Only local logs are walked: one that the peer alone holds is the peer's to send.
    for (const auto& [log_id, height] : local) {
        std::optional<std::uint64_t> theirs;
        if (remote) {
            if (const auto found = remote->find(log_id); found != remote->end())
                theirs = found->second;
        }
        if (!theirs) {
            ranges.emplace(log_id, LogRange{std::nullopt, height});
        } else if (*theirs < height) {
            // With 9 here and 5 there the range is after 5 up to 9, so 6 to 9 are sent. A peer at
            // 9 or beyond gets no range.
            ranges.emplace(log_id, LogRange{*theirs, height});
        }
    }
    return ranges;
}

} // namespace

LogSyncSide::LogSyncSide(core::LogId log_id, std::size_t seen_capacity)
    : log_id_(log_id), seen_(seen_capacity) {}

LogSyncMessage LogSyncSide::have(LogHeights local) {
    // Kept for `received_have`, which compares against it: without this call first, the to-send
    // map would stay empty.
    local_ = std::move(local);
    return message::Have{local_};
}

// Unwraps what a receive gave. A message is due wherever this is called, so the end of the stream
// is an error here too.
Result<LogSyncMessage, LogSyncError> LogSyncSide::expect(LogSyncReceived received) const {
    if (!received)
        return std::unexpected(log_sync_error::MessageStream{received.error().debug()});
    if (!*received)
        return std::unexpected(log_sync_error::UnexpectedStreamClosure{});
    return std::move(**received);
}

Result<void, LogSyncError> LogSyncSide::received_have(LogSyncReceived received) {
    auto got = expect(std::move(received));
    if (!got)
        return std::unexpected(got.error());
    const auto* have = std::get_if<message::Have>(&*got);
    if (!have)
        return std::unexpected(log_sync_error::UnexpectedMessage{std::string(got->short_name())});
    for (const auto& [author, logs] : local_) {
        const auto remote = have->heights.find(author);
        // An author the peer did not name gives a null pointer, and each of that author's logs is
        // then sent from its first operation.
        auto ranges = ranges_for(logs, remote == have->heights.end() ? nullptr : &remote->second);
        if (!ranges.empty())
            to_send_.emplace(author, std::move(ranges));
    }
    return {};
}

// Sums the sizes into the outgoing totals. Sizes of 3 operations with 600 header and 1000 payload
// bytes, and then a none, give `PreSync` with 3 and 1600.
LogSyncMessage LogSyncSide::announce(std::span<const std::optional<store::LogSize>> sizes) {
    for (const auto& size : sizes) {
        if (!size)
            continue; // the range was emptied since the heights were read: nothing to send
        counters_.add(&SyncCounters::outgoing_operations, size->operation_count);
        counters_.add(&SyncCounters::outgoing_bytes, size->header_bytes);
        counters_.add(&SyncCounters::outgoing_bytes, size->payload_bytes);
    }
    if (counters_.outgoing_bytes != 0) {
        return message::PreSync{counters_.outgoing_operations, counters_.outgoing_bytes};
    }
    // `Done` now ends what this side sends: whatever the map still names stays unsent.
    to_send_.clear();
    // Keeps `finish_sending` from giving a second `Done`.
    local_done_ = true;
    return message::Done{};
}

Result<SyncEvent, LogSyncError> LogSyncSide::received_totals(LogSyncReceived received) {
    auto got = expect(std::move(received));
    if (!got)
        return std::unexpected(got.error());
    if (const auto* totals = std::get_if<message::PreSync>(&*got)) {
        counters_.incoming_operations = totals->total_operations;
        counters_.incoming_bytes = totals->total_bytes;
    } else if (std::holds_alternative<message::Done>(*got)) {
        // A peer with nothing to send says `Done` in place of its totals; `receiving()` is false
        // from here on, and `received` must not be called.
        remote_done_ = true;
    } else {
        return std::unexpected(log_sync_error::UnexpectedMessage{std::string(got->short_name())});
    }
    return sync_event::InitialSyncStarted{counters_};
}

Result<std::optional<UncheckedOperation>, LogSyncError>
LogSyncSide::received(LogSyncReceived received) {
    // The driver has to ask `receiving()` before each read.
    if (remote_done_)
        platform::invariant_broken("a log sync reads on after the peer's Done");
    auto got = expect(std::move(received));
    if (!got)
        return std::unexpected(got.error());
    if (auto* operation = std::get_if<message::Operation>(&*got))
        return received_operation(std::move(*operation));
    if (std::holds_alternative<message::Done>(*got)) {
        remote_done_ = true;
        return std::nullopt;
    }
    return std::unexpected(log_sync_error::UnexpectedMessage{std::string(got->short_name())});
}

Result<std::optional<UncheckedOperation>, LogSyncError>
LogSyncSide::received_operation(message::Operation message) {
    // Counted first, so that what a peer sends is counted whether or not it is any good.
    counters_.add(&SyncCounters::received_operations, 1);
    counters_.add(&SyncCounters::received_bytes, message.header.size());
    counters_.add(&SyncCounters::received_bytes, message.body ? message.body->size() : 0);
    auto header = core::Header::deserialize(message.header);
    if (!header)
        return std::unexpected(log_sync_error::Decode{header.error()});
    core::Operation operation{header->compute_hash(), *std::move(header), std::move(message.body)};
    // Only looked up, not recorded: the hash enters the set in `checked`, once the checks have
    // passed, so an operation that fails them leaves no entry behind.
    if (seen_.contains(operation.hash))
        return std::nullopt;
    return UncheckedOperation{std::move(operation), counters_};
}

Result<std::optional<SyncEvent>, LogSyncError>
LogSyncSide::checked(const SyncCounters& counters_when_read,
                     Result<core::VerifiedOperation, core::OperationError> checks) {
    if (!checks)
        return std::unexpected(log_sync_error::InvalidOperation{checks.error()});
    // Two copies read before either was checked both pass the lookup in `received_operation`. The
    // first to be inserted here gives the event, the second nothing.
    if (!seen_.insert(checks->hash()))
        return std::nullopt;
    return sync_event::OperationReceived{counters_when_read, *std::move(checks)};
}

LogSyncMessage LogSyncSide::sending(core::Operation operation) {
    if (local_done_)
        platform::invariant_broken("a log sync sends an operation after its Done");
    auto header = operation.header.to_bytes();
    counters_.add(&SyncCounters::sent_operations, 1);
    counters_.add(&SyncCounters::sent_bytes, header.size());
    counters_.add(&SyncCounters::sent_bytes, operation.body ? operation.body->size() : 0);
    // Should the peer send this same operation back, `received_operation` finds the hash and drops
    // it.
    seen_.insert(operation.hash);
    return message::Operation{std::move(header), std::move(operation.body)};
}

std::optional<LogSyncMessage> LogSyncSide::finish_sending() {
    if (local_done_)
        return std::nullopt;
    local_done_ = true;
    return message::Done{};
}

// Moves the seen hashes out, so it is the last call on this object.
LogSyncOutcome LogSyncSide::outcome() && {
    return {std::move(seen_), counters_};
}

} // namespace corvane::sync
