#pragma once

#include "corvane/net/gossip/gossip_messages.hpp"

#include <map>
#include <optional>
#include <set>

namespace corvane::net {

/// The gossip manager's record of its sessions and of each topic's current one, with that
/// session's subscription channels, join signal and neighbours. Plain bookkeeping, so that the
/// rules on replaced sessions can be stepped without actors; one thread owns it.
template <typename SessionRef> class GossipTopicTable {
public:
    struct Session {
        core::Topic topic;
        SessionRef ref;
    };
    /// Whom an unsubscription stops, and whether the node then no longer follows the topic.
    struct Unsubscription {
        std::optional<platform::runtime::ActorId> session_id;
        bool topic_left;
    };

    /// Records a new session, which becomes the topic's current one.
    void add(platform::runtime::ActorId session_id, const core::Topic& topic, SessionRef ref,
             GossipTopicChannels channels, JoinedSignal joined) {
        sessions_.insert_or_assign(session_id, Session{topic, std::move(ref)});
        topics_.insert_or_assign(topic, Current{session_id, std::move(channels), std::nullopt});
        joined_.insert_or_assign(session_id, std::move(joined));
    }

    const Session* session(platform::runtime::ActorId session_id) const {
        const auto found = sessions_.find(session_id);
        return found == sessions_.end() ? nullptr : &found->second;
    }
    const Session* current(const core::Topic& topic) const {
        const auto found = topics_.find(topic);
        return found == topics_.end() ? nullptr : session(found->second.session_id);
    }
    const GossipTopicChannels* channels(const core::Topic& topic) const {
        const auto found = topics_.find(topic);
        return found == topics_.end() ? nullptr : &found->second.channels;
    }

    /// The session named, or else the topic's current one; the topic is left only when that is
    /// its current session (or it has none): a replaced session's end leaves it followed.
    Unsubscription unsubscription(const core::Topic& topic,
                                  std::optional<platform::runtime::ActorId> named) const {
        const auto found = topics_.find(topic);
        if (found == topics_.end())
            return {named, true};
        const auto current = found->second.session_id;
        return {named.value_or(current), !named || *named == current};
    }

    /// The session's join signal, once.
    std::optional<JoinedSignal> take_joined(platform::runtime::ActorId session_id) {
        auto found = joined_.extract(session_id);
        if (!found)
            return std::nullopt;
        return std::move(found.mapped());
    }
    void set_neighbours(const core::Topic& topic, std::set<core::VerifyingKey> neighbours) {
        if (auto found = topics_.find(topic); found != topics_.end())
            found->second.neighbours = std::move(neighbours);
    }
    /// The topic's neighbours, known from its first join on.
    std::set<core::VerifyingKey>* neighbours(const core::Topic& topic) {
        const auto found = topics_.find(topic);
        if (found == topics_.end() || !found->second.neighbours)
            return nullptr;
        return &*found->second.neighbours;
    }

    /// Forgets a session that ended or was unsubscribed: its own id and join signal always, the
    /// topic's entries only when it is the topic's current session.
    void forget(platform::runtime::ActorId session_id) {
        const auto found = sessions_.find(session_id);
        if (found == sessions_.end())
            return;
        if (const auto topic = topics_.find(found->second.topic);
            topic != topics_.end() && topic->second.session_id == session_id)
            topics_.erase(topic);
        joined_.erase(session_id);
        sessions_.erase(found);
    }

private:
    struct Current {
        platform::runtime::ActorId session_id;
        GossipTopicChannels channels;
        std::optional<std::set<core::VerifyingKey>> neighbours;
    };

    std::map<platform::runtime::ActorId, Session> sessions_;
    std::map<core::Topic, Current> topics_;
    std::map<platform::runtime::ActorId, JoinedSignal> joined_;
};

} // namespace corvane::net
