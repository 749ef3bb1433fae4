#pragma once

#include "corvane/store/sqlite_store.hpp"
#include "corvane/sync/protocols/sync_channel.hpp"
#include "corvane/sync/protocols/sync_event.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/worker_pool.hpp"
#include "support/byte_pipe.hpp"
#include "support/stored_operations.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace corvane::sync {

/// One node of a sync in a test: its store, its event channel, and its ends of two pipes.
struct Peer {
    static constexpr std::size_t event_capacity = 4096;

    Peer() {
        auto [sender, receiver] = platform::runtime::make_broadcast<SyncEvent>(event_capacity);
        events.emplace(std::move(sender));
        event_log.emplace(std::move(receiver));
    }

    /// Stores `operations` and their topic memberships as the ingest would.
    void store_operations(const std::vector<core::Operation>& operations, const core::Topic& topic,
                          platform::runtime::Loop& loop) {
        auto stored = test_support::store_in_topic(store, operations, topic, loop);
        ASSERT_TRUE(stored) << stored.error().message();
    }

    /// Every event sent so far; the event channel is closed for good.
    std::vector<SyncEvent> take_events(platform::runtime::Loop& loop) {
        events.reset();
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
        return loop.block_on([](platform::runtime::BroadcastReceiver<SyncEvent>& log)
                                 -> platform::runtime::Task<std::vector<SyncEvent>> {
            std::vector<SyncEvent> taken;
            for (auto event = co_await log.receive(); event; event = co_await log.receive())
                taken.push_back(*std::move(event));
            co_return taken;
        }(*event_log));
    }

    store::SqliteStore store = *store::SqliteStore::open({});
    std::shared_ptr<platform::runtime::WorkerPool> verifiers =
        std::make_shared<platform::runtime::WorkerPool>(2);
    std::optional<platform::runtime::BroadcastSender<SyncEvent>> events;
    std::optional<platform::runtime::BroadcastReceiver<SyncEvent>> event_log;
};

/// The framed halves that one node of a stream holds: its writer to the other, its reader from
/// the other.
struct StreamEnd {
    std::unique_ptr<platform::runtime::SendStream> out;
    std::unique_ptr<platform::runtime::RecvStream> in;
    TopicLogSyncWriter writer{*out};
    TopicLogSyncReader reader{*in};
};

/// Both ends of one stream, each direction a pipe that holds `capacity` bytes.
inline std::pair<std::unique_ptr<StreamEnd>, std::unique_ptr<StreamEnd>>
make_stream(std::size_t capacity) {
    auto to_second = test_support::make_byte_pipe(capacity);
    auto to_first = test_support::make_byte_pipe(capacity);
    return {std::make_unique<StreamEnd>(std::move(to_second.first), std::move(to_first.second)),
            std::make_unique<StreamEnd>(std::move(to_first.first), std::move(to_second.second))};
}

/// Runs both tasks at once until both have finished.
template <typename A, typename B>
platform::runtime::Task<std::tuple<A, B>> both(platform::runtime::Task<A> a,
                                               platform::runtime::Task<B> b) {
    using namespace boost::asio::experimental::awaitable_operators;
    co_return co_await (std::move(a) && std::move(b));
}

/// The operations that arrived as events, in order.
inline std::vector<core::Operation> received_operations(const std::vector<SyncEvent>& events) {
    std::vector<core::Operation> operations;
    for (const auto& event : events) {
        if (const auto* received = std::get_if<sync_event::OperationReceived>(&event))
            operations.push_back(received->operation.operation());
    }
    return operations;
}

} // namespace corvane::sync
