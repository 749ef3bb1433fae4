#pragma once

// Watchers let components follow a part of the address book: a node's record, the nodes of a
// topic, the topics of a node. They live in the address-book actor and are touched by its thread
// alone; subscribers read on their own threads from unbounded queues, so a refresh never waits.

#include "platform/runtime/bounded_queue.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace corvane::net {

/// An item of a subscription: the watched value after a change, and for sets what changed.
template <typename V> struct WatcherUpdate {
    V value;
    /// The first item of a subscription that is not updates-only: the whole value. A set's
    /// refresh: the members that joined or left. A record's refresh: nothing.
    std::optional<V> difference;
};

template <typename V> using Subscription = platform::runtime::QueueReceiver<WatcherUpdate<V>>;

template <typename T> inline constexpr bool is_set = false;
template <typename T> inline constexpr bool is_set<std::set<T>> = true;

/// The watchers of one kind, by key. A watcher holds the last value it has seen and its
/// subscribers; it goes when a refresh finds that none of them is left.
template <typename K, typename V> class WatcherRegistry {
public:
    bool contains(const K& key) const { return watchers_.contains(key); }

    /// Subscribes to the watcher of `key`, made with `first_value` when there is none yet (the
    /// value is then not used).
    Subscription<V> subscribe(const K& key, V first_value, bool updates_only) {
        auto [entry, created] = watchers_.try_emplace(key, Watcher{{}, std::move(first_value)});
        auto [sender, receiver] = platform::runtime::make_unbounded_queue<WatcherUpdate<V>>();
        if (!updates_only)
            (void)sender.try_send({entry->second.value, entry->second.value});
        entry->second.subscribers.push_back(std::move(sender));
        return std::move(receiver);
    }

    /// Tells the subscribers of `key` its new value, if it differs from the last one.
    void update(const K& key, const V& value) {
        const auto found = watchers_.find(key);
        if (found == watchers_.end())
            return;
        Watcher& watcher = found->second;
        std::optional<V> difference;
        if constexpr (is_set<V>) {
            V changed;
            std::ranges::set_symmetric_difference(watcher.value, value,
                                                  std::inserter(changed, changed.end()));
            if (!changed.empty())
                difference = std::move(changed);
            if (difference)
                notify(watcher, value, difference);
        } else if (!(watcher.value == value)) {
            notify(watcher, value, std::nullopt);
        }
        if (watcher.subscribers.empty())
            watchers_.erase(found);
    }

private:
    struct Watcher {
        std::vector<platform::runtime::QueueSender<WatcherUpdate<V>>> subscribers;
        V value;
    };

    static void notify(Watcher& watcher, const V& value, const std::optional<V>& difference) {
        watcher.value = value;
        std::erase_if(watcher.subscribers, [&](const auto& subscriber) {
            return !subscriber.try_send({value, difference}); // a dropped subscription fails
        });
    }

    std::map<K, Watcher> watchers_;
};

} // namespace corvane::net
