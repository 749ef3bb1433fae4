#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/sync/protocols/cbor_codec_error.hpp"
#include "corvane/sync/protocols/live_item.hpp"
#include "corvane/sync/protocols/log_sync_side.hpp"
#include "corvane/sync/protocols/sync_event.hpp"
#include "corvane/sync/protocols/topic_log_sync_error.hpp"
#include "corvane/sync/protocols/topic_log_sync_message.hpp"

#include <optional>
#include <variant>

namespace corvane::sync {

/// What a peer's message in live mode leads to.
namespace live_step {
/// Nothing: a duplicate.
struct Wait {};
struct Emit {
    SyncEvent event;
};
/// Live mode is over, with this outcome.
struct Finish {
    platform::Result<void, TopicLogSyncError> outcome;
};
} // namespace live_step
using LiveStep = std::variant<live_step::Wait, live_step::Emit, live_step::Finish>;

/// What reading the stream gave: a message, its end (none), or a failure.
using LiveReceived = platform::Result<std::optional<TopicLogSyncMessage>, CborCodecError>;

/// Live mode of one session without I/O: the node's new operations go to the peer, the peer's
/// come out as events, each operation once within the seen set's memory. After its own `Close`
/// the side sends nothing more and reads on until the peer ends.
class LiveModeSide {
public:
    /// Goes on from the initial sync's seen set and counters.
    LiveModeSide(LogSyncOutcome initial, core::LogId log_id);

    /// The message to send for an item of the live channel, if any.
    std::optional<TopicLogSyncMessage> live_item(LiveItem item);
    LiveStep received(LiveReceived received);

    const SyncCounters& counters() const { return counters_; }

private:
    LiveStep received_live(topic_log_sync_message::Live live);

    SeenHashes seen_;
    SyncCounters counters_;
    core::LogId log_id_;
    bool close_sent_ = false;
};

} // namespace corvane::sync
