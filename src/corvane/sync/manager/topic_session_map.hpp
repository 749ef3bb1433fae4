#pragma once

#include "corvane/core/identifier.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace corvane::sync {

/// Per-session values of one topic manager, found by session id and by topic. The three maps
/// change together, so that every id listed under a topic has a value and a topic.
template <typename Value> class TopicSessionMap {
public:
    /// Records `value` for the session, replacing an older value of the same id.
    void insert(std::uint64_t session_id, const core::Topic& topic, Value value) {
        if (auto old = topics_.find(session_id); old != topics_.end() && old->second != topic)
            unlist(session_id, old->second);
        topics_.insert_or_assign(session_id, topic);
        by_topic_[topic].insert(session_id);
        values_.insert_or_assign(session_id, std::move(value));
    }

    /// Forgets the session; an unknown id changes nothing.
    void remove(std::uint64_t session_id) {
        if (auto found = topics_.find(session_id); found != topics_.end()) {
            unlist(session_id, found->second);
            topics_.erase(found);
        }
        values_.erase(session_id);
    }

    /// A copy, so that the caller may change the map while it walks the ids.
    std::set<std::uint64_t> ids(const core::Topic& topic) const {
        auto found = by_topic_.find(topic);
        return found == by_topic_.end() ? std::set<std::uint64_t>{} : found->second;
    }
    const Value* value(std::uint64_t session_id) const {
        auto found = values_.find(session_id);
        return found == values_.end() ? nullptr : &found->second;
    }
    const core::Topic* topic(std::uint64_t session_id) const {
        auto found = topics_.find(session_id);
        return found == topics_.end() ? nullptr : &found->second;
    }
    std::size_t size() const { return values_.size(); }

private:
    void unlist(std::uint64_t session_id, const core::Topic& topic) {
        auto listed = by_topic_.find(topic);
        if (listed == by_topic_.end())
            return;
        listed->second.erase(session_id);
        if (listed->second.empty())
            by_topic_.erase(listed);
    }

    std::map<std::uint64_t, Value> values_;
    std::map<std::uint64_t, core::Topic> topics_;
    std::map<core::Topic, std::set<std::uint64_t>> by_topic_;
};

} // namespace corvane::sync
