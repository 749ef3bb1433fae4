#pragma once

// Facade nodes on loopback inside a test namespace, found by each other on the local network,
// and callbacks that record what they are given for the test's thread to wait on.

#include "corvane/ffi/builder.hpp"
#include "corvane/ffi/node.hpp"
#include "corvane/ffi/node_engine.hpp"
#include "corvane/ffi/values_engine.hpp"
#include "drive_future.hpp"

#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane_ffi::testing {

inline std::shared_ptr<Node> loopback_node(AckPolicy policy = AckPolicy::Automatic) {
    auto builder = NodeBuilder::make();
    EXPECT_TRUE(builder->bind_ip_v4("127.0.0.1"));
    EXPECT_TRUE(builder->bind_ip_v6("::1"));
    EXPECT_TRUE(builder->ack_policy(policy));
    auto started = finish(builder->spawn());
    if (auto* node = std::get_if<std::shared_ptr<Node>>(&started))
        return *node;
    if (auto* error = std::get_if<SpawnError>(&started))
        ADD_FAILURE() << error->display();
    return nullptr;
}

/// Enters `topic` for every other node in each node's address book, as peer discovery would
/// once it found them sharing it.
inline void share_topic(const std::vector<std::shared_ptr<Node>>& nodes, const Topic& topic) {
    for (const auto& node : nodes) {
        for (const auto& other : nodes) {
            if (other == node)
                continue;
            ASSERT_TRUE(node->engine().node.network().address_book().set_topics(
                engine_value(*other->id()), {engine_value(topic)}));
        }
    }
}

/// The value of a completed call, or a test failure with what it came to instead.
template <typename T, typename E> T value_of(Future<T, E> future) {
    auto completion = finish(std::move(future));
    if (auto* value = std::get_if<T>(&completion))
        return std::move(*value);
    if (auto* error = std::get_if<E>(&completion))
        ADD_FAILURE() << error->display();
    else if (auto* failure = std::get_if<InternalFailure>(&completion))
        ADD_FAILURE() << "internal failure: " << failure->message();
    else
        ADD_FAILURE() << "cancelled";
    return T{};
}

/// What callbacks record, in the order they were called, and the checks that every call came on
/// one thread and none overlapped another.
template <typename Entry> class Recording {
public:
    void add(Entry entry) {
        std::unique_lock lock(mutex_);
        ++running_;
        if (running_ > 1)
            overlapped_ = true;
        if (!thread_)
            thread_ = std::this_thread::get_id();
        else if (*thread_ != std::this_thread::get_id())
            threads_differ_ = true;
        entries_.push_back(std::move(entry));
        --running_;
        changed_.notify_all();
    }

    /// Waits until `enough` holds of the entries, or patience runs out; false then.
    bool wait_for(const std::function<bool(const std::vector<Entry>&)>& enough,
                  std::chrono::milliseconds within = patience) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, within, [&] { return enough(entries_); });
    }

    std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    bool calls_were_one_at_a_time_on_one_thread() const {
        std::lock_guard lock(mutex_);
        return !overlapped_ && !threads_differ_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
    std::optional<std::thread::id> thread_;
    int running_ = 0;
    bool overlapped_ = false;
    bool threads_differ_ = false;
};

} // namespace corvane_ffi::testing
