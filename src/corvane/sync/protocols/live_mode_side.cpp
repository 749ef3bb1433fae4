/*
 * Turns live channel items into messages for the peer, and what the peer sends into steps for the
 * caller. Both directions share one seen set, so while it remembers a hash, an operation received
 * from the peer is not sent back, and one already sent is ignored on arrival.
 */
#include "corvane/sync/protocols/live_mode_side.hpp"

#include "corvane/core/verified_operation.hpp"

namespace corvane::sync {

namespace message = topic_log_sync_message;
namespace error = topic_log_sync_error;

LiveModeSide::LiveModeSide(LogSyncOutcome initial, core::LogId log_id)
    : seen_(std::move(initial.seen)), counters_(initial.counters), log_id_(log_id) {}

std::optional<TopicLogSyncMessage> LiveModeSide::live_item(LiveItem item) {
    // After `Close` the peer takes this side's stream as ended: nothing more goes on it.
    if (close_sent_)
        return std::nullopt;
    if (std::holds_alternative<live_item::Close>(item)) {
        close_sent_ = true;
        return message::Close{};
    }
    auto& operation = std::get<live_item::Operation>(item).operation;
    // The insert both tests and marks, so a second queued copy yields no message and is not
    // counted.
    if (!seen_.insert(operation.hash))
        return std::nullopt;
    counters_.add(&SyncCounters::live_sent_operations, 1);
    // Sizes are taken before the return moves the header out: a 150-byte header announcing a
    // 40-byte payload adds 190 in all.
    counters_.add(&SyncCounters::live_sent_bytes, operation.header.to_bytes().size());
    counters_.add(&SyncCounters::live_sent_bytes, operation.header.payload_size);
    return message::Live{std::move(operation.header), std::move(operation.body)};
}

LiveStep LiveModeSide::received(LiveReceived received) {
    if (!received) {
        // Once this side has sent its `Close`, a failed read or a bare end of stream counts as
        // success; before that, either is an error.
        if (close_sent_)
            return live_step::Finish{{}};
        return live_step::Finish{std::unexpected(error::DecodeMessage{received.error().debug()})};
    }
    if (!*received) {
        if (close_sent_)
            return live_step::Finish{{}};
        return live_step::Finish{std::unexpected(error::UnexpectedStreamClosure{})};
    }
    auto& got = **received;
    if (auto* live = std::get_if<message::Live>(&got))
        return received_live(std::move(*live));
    if (std::holds_alternative<message::Close>(got))
        return live_step::Finish{{}};
    return live_step::Finish{std::unexpected(error::UnexpectedProtocolMessage{"sync"})};
}

LiveStep LiveModeSide::received_live(message::Live live) {
    const auto encoded = live.header.to_bytes();
    core::Operation operation{core::Hash::digest(encoded), std::move(live.header),
                              std::move(live.body)};
    // Only a lookup: the hash is recorded after the check passes, so a rejected operation never
    // enters the seen set.
    if (seen_.contains(operation.hash))
        return live_step::Wait{};
    auto verified = core::VerifiedOperation::check(std::move(operation), log_id_);
    if (!verified)
        return live_step::Finish{std::unexpected(error::InvalidOperation{verified.error()})};
    seen_.insert(verified->hash());
    counters_.add(&SyncCounters::live_received_bytes, encoded.size());
    counters_.add(&SyncCounters::live_received_bytes, verified->operation().header.payload_size);
    counters_.add(&SyncCounters::live_received_operations, 1);
    // The event carries a copy of the counters that already includes this operation.
    return live_step::Emit{sync_event::OperationReceived{counters_, *std::move(verified)}};
}

} // namespace corvane::sync
