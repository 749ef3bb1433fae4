#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/sync/protocols/live_item.hpp"
#include "corvane/sync/protocols/sync_event.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/broadcast.hpp"

#include <compare>
#include <cstdint>
#include <functional>

namespace corvane::sync {

/// Which session of the node an event came from, and the node at its other end.
struct SyncSessionId {
    std::uint64_t id = 0;
    core::Topic topic;
    core::VerifyingKey remote;
    auto operator<=>(const SyncSessionId&) const = default;
};

/// A session as the topic's event stream learns of it when the session starts.
struct SessionRegistration {
    SyncSessionId session;
    platform::runtime::BroadcastReceiver<SyncEvent> events;
    /// Where operations that the topic's other sessions received go, to be sent on live.
    platform::runtime::QueueSender<LiveItem> live;
    /// Ends the session at once, so that it syncs again later: the stream calls it when the
    /// session fell behind and something meant for it was lost. It must not block.
    std::function<void()> stop;
};

/// An event of one session, as the topic's event stream hands it on.
struct SyncStreamItem {
    SyncSessionId session;
    SyncEvent event;
    bool operator==(const SyncStreamItem&) const = default;
};

/// The topic's broadcast of its sessions' events, each with the session it came from.
using SyncStreamSender = platform::runtime::BroadcastSender<SyncStreamItem>;
using SyncStreamReceiver = platform::runtime::BroadcastReceiver<SyncStreamItem>;

} // namespace corvane::sync
