/*
 * Feeds hand-made session events to `SyncMetrics` and compares the stream event or sync source
 * that comes back. `counters` gives each field a value of its own, `event` wraps a case with a
 * session number and the common peer, and `received` adds a checked operation. Within a test the
 * order of updates matters, since the open sessions, the kept counters, the phase and the topic's
 * byte totals carry over from one event to the next.
 */
#include "corvane/core/verified_operation.hpp"
#include "corvane/node/streams/sync_metrics.hpp"
#include "support/operations.hpp"

#include <gtest/gtest.h>

namespace corvane::node::streams {
namespace {

using namespace session_event;
using Outcome = SyncMetrics::Outcome;

const core::VerifyingKey peer = core::SigningKey::from_seed({4}).verifying_key();

/// Counters whose twelve fields are `base` + 0 to `base` + 11, in their order.
SessionMetrics counters(std::uint64_t base) {
    // Consecutive values make each field recognisable in an expected outcome: with base 10, a 12
    // can have come from the third field alone, so two swapped fields fail the comparison.
    return {base,     base + 1, base + 2, base + 3, base + 4,  base + 5,
            base + 6, base + 7, base + 8, base + 9, base + 10, base + 11};
}

SyncSessionEvent event(std::uint64_t session, SyncSessionEvent::Case what) {
    return {session, peer, std::move(what)};
}

SyncSessionEvent received(std::uint64_t session, const SessionMetrics& m) {
    // A fresh writer on a fixed key and topic starts the log anew at each call. The expected
    // outcomes hold nothing of the operation, just the session's numbers.
    test_support::LogWriter writer(core::SigningKey::from_seed({1}), core::Topic{{8}});
    auto operation = writer.next("x");
    auto verified = *core::VerifiedOperation::check(operation, writer.log_id());
    return event(session, OperationReceived{m, std::move(verified)});
}

TEST(SyncMetricsTest, TopicSessionsCountWhatIsOpenAndNeverGoBelowZero) {
    SyncMetrics metrics;
    EXPECT_EQ(metrics.update(event(1, SessionFailed{"gone"})),
              Outcome(stream_event::SyncEnded{peer, 1, 0, 0, 0, 0, 0, 0, "gone"}))
        << "a session never seen fails with zero counters";
    EXPECT_EQ(metrics.active_sessions(), 0u);
    EXPECT_EQ(metrics.update(event(1, SessionOpened{})), Outcome());
    EXPECT_EQ(metrics.update(event(2, SessionOpened{})), Outcome());
    const auto announced = counters(10);
    EXPECT_EQ(metrics.update(event(2, InitialSyncStarted{announced})),
              Outcome(stream_event::SyncStarted{peer, 2, 12, 10, 13, 11, 2}));
    EXPECT_EQ(metrics.update(event(2, InitialSyncStarted{counters(20)})),
              Outcome(stream_event::SyncStarted{peer, 2, 22, 20, 23, 21, 2}))
        << "a second start replaces the counters and counts again";
    metrics.update(event(1, SessionClosed{SessionMetrics{}}));
    EXPECT_EQ(metrics.active_sessions(), 1u);
    metrics.update(event(2, SessionFailed{"x"}));
    // Session 3 was never opened. The count is already 0 after session 2 failed, and this close
    // must leave it there rather than wrap an unsigned value.
    metrics.update(event(3, SessionClosed{SessionMetrics{}}));
    EXPECT_EQ(metrics.active_sessions(), 0u);
}

TEST(SyncMetricsTest, OperationsReportTheirPhaseTheSessionsSumsAndTheTopicsTotals) {
    SyncMetrics metrics;
    metrics.update(event(7, SessionOpened{}));
    // Sums of both phases: operations 4+8 / 6+10, bytes 5+9 / 7+11.
    const auto m = counters(0);
    // The totals are still 0 here: an operation reports its session's sums of 14 and 18 bytes
    // without adding them to the topic.
    EXPECT_EQ(metrics.update(received(7, m)),
              Outcome(source::SyncSession{peer, 7, 12, 16, 14, 18, 0, 0, SessionPhase::Sync}));
    EXPECT_EQ(metrics.update(event(7, InitialSyncFinished{m})),
              Outcome(stream_event::SyncEnded{peer, 7, 12, 16, 14, 18, 14, 18, std::nullopt}))
        << "the finish adds its bytes to the totals before it reports them";
    EXPECT_EQ(metrics.update(event(7, LiveModeStarted{})), Outcome());
    EXPECT_EQ(metrics.update(received(7, m)),
              Outcome(source::SyncSession{peer, 7, 12, 16, 14, 18, 14, 18, SessionPhase::Live}));
    // The close carries the same counters again, so the totals go from 14 and 18 to 28 and 36,
    // which the next operation shows.
    metrics.update(event(7, SessionClosed{m}));
    EXPECT_EQ(metrics.update(received(7, m)),
              Outcome(source::SyncSession{peer, 7, 12, 16, 14, 18, 28, 36, SessionPhase::Sync}))
        << "a close adds the counters it carries and ends the live phase";
    // With base 100 the operations sum to 104+108 and 106+110, the bytes to 105+109 and 107+111.
    // The failure event carries no counters, so these must have been kept from the start.
    metrics.update(event(8, InitialSyncStarted{counters(100)}));
    EXPECT_EQ(metrics.update(event(8, SessionFailed{"reset"})),
              Outcome(stream_event::SyncEnded{peer, 8, 212, 216, 214, 218, 28, 36, "reset"}))
        << "a failure reports the kept counters and adds nothing";
}

TEST(SyncMetricsTest, SumsWrap) {
    SyncMetrics metrics;
    SessionMetrics m;
    // The largest 64-bit value plus 2 wraps to 1, both in the session's sum and in the topic's
    // total.
    m.sent_bytes = ~std::uint64_t{0};
    m.live_sent_bytes = 2;
    EXPECT_EQ(metrics.update(event(1, InitialSyncFinished{m})),
              Outcome(stream_event::SyncEnded{peer, 1, 0, 0, 1, 0, 1, 0, std::nullopt}));
}

} // namespace
} // namespace corvane::node::streams
