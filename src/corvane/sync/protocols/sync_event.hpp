#pragma once

#include "corvane/core/verified_operation.hpp"
#include "corvane/sync/protocols/sync_counters.hpp"

#include <string>
#include <variant>

namespace corvane::sync {

namespace sync_event {
struct InitialSyncStarted {
    SyncCounters counters; // only the announced totals are set
    bool operator==(const InitialSyncStarted&) const = default;
};
struct InitialSyncFinished {
    SyncCounters counters;
    bool operator==(const InitialSyncFinished&) const = default;
};
struct LiveModeStarted {
    bool operator==(const LiveModeStarted&) const = default;
};
/// Whether it came in the initial sync or live follows from whether `LiveModeStarted` came first.
/// The session checked the operation before reporting it, which its type records, so that the
/// store's ingest does not verify its signature a second time.
struct OperationReceived {
    SyncCounters counters; // with this operation counted
    core::VerifiedOperation operation;
    bool operator==(const OperationReceived&) const = default;
};
struct SyncFinished {
    SyncCounters counters;
    bool operator==(const SyncFinished&) const = default;
};
struct SyncFailed {
    std::string error;
    bool operator==(const SyncFailed&) const = default;
};
} // namespace sync_event

/// What a sync session reports of its progress. In each session: `InitialSyncStarted`,
/// operations, `InitialSyncFinished`, maybe `LiveModeStarted` and more operations, and last
/// `SyncFinished` or `SyncFailed`.
struct SyncEvent : std::variant<sync_event::InitialSyncStarted, sync_event::InitialSyncFinished,
                                sync_event::LiveModeStarted, sync_event::OperationReceived,
                                sync_event::SyncFinished, sync_event::SyncFailed> {
    using Variant = variant;
    using Variant::Variant;
};

} // namespace corvane::sync
