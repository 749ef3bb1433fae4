#include "corvane/node/streams/sync_intake.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace corvane::node::streams {
namespace {

namespace rt = platform::runtime;

rt::Task<void> wait_for_backlog(std::shared_ptr<rt::ReadyWatch> watch,
                                std::shared_ptr<SyncBacklog> backlog, bool* woken) {
    co_await watch->wait_until([&backlog] { return !backlog->empty(); });
    *woken = true;
}

// The intake adds to the backlog when the run task's queue was full a moment before; by then the
// run task may have emptied the queue and gone to wait, and only the watch can tell it.
TEST(SyncBacklog, WhatIsAddedWakesTheTaskWaitingOnTheWatch) {
    const LogKey log{core::SigningKey::from_seed({1}).verifying_key(), core::LogId({2})};
    const std::vector<std::pair<const char*, std::function<void(SyncBacklog&)>>> additions{
        {"a stretch", [&](SyncBacklog& backlog) { backlog.add(log, 7, source::LocalStore{}); }},
        {"an event", [](SyncBacklog& backlog) { backlog.add_event(stream_event::ReplayEnded{}); }},
    };
    for (const auto& [what, add] : additions) {
        SCOPED_TRACE(what);
        rt::EventLoop loop;
        auto watch = std::make_shared<rt::ReadyWatch>();
        auto backlog = std::make_shared<SyncBacklog>();
        backlog->watch_with(watch);
        bool woken = false;
        auto waiting =
            rt::TaskHandle::spawn(loop.executor(), wait_for_backlog(watch, backlog, &woken));
        loop.run_ready();
        EXPECT_FALSE(woken);
        add(*backlog);
        loop.run_ready();
        EXPECT_TRUE(woken);
    }
}

} // namespace
} // namespace corvane::node::streams
