/*
 * Keeps the announcement schedule, the table of heard peers and the queues of packets and events,
 * all driven by the times passed in. `receive` only updates peers or notes that an answer is due;
 * `advance` does the sending and the expiring. Results gather in `packets_` and `events_` until
 * the caller takes them, and `next_wake` gives the earliest time at which `advance` has work.
 */
#include "platform/dnssd/discovery_state.hpp"

#include <algorithm>

namespace platform::dnssd {
namespace {

using std::chrono::seconds;

constexpr Duration first_gap = seconds(1);
constexpr Duration longest_gap = seconds(record_ttl_seconds / 2);
constexpr Duration least_answer_gap = seconds(1);
constexpr int queries_per_start = 3;
/// A peer's time to live is cut to the longest that DNS-SD gives any record (RFC 6762, 10).
constexpr std::uint32_t longest_peer_ttl_seconds = 4500;

} // namespace

DiscoveryState::DiscoveryState(DiscoverySettings settings, TimePoint now)
    : settings_(std::move(settings)), announcement_gap_(first_gap) {
    restart_schedule(now, true);
}

void DiscoveryState::set_interfaces(TimePoint now, std::vector<LinkInterface> interfaces) {
    // Compared before the old list is replaced. A link that only went away restarts nothing, while
    // one that compares unequal to every old one counts as new.
    const bool appeared = std::ranges::any_of(interfaces, [&](const LinkInterface& link) {
        return std::ranges::find(interfaces_, link) == interfaces_.end();
    });
    interfaces_ = std::move(interfaces);
    if (appeared)
        restart_schedule(now, true);
}

bool DiscoveryState::publish(TimePoint now, ServiceData data) {
    if (!make_announceable(data))
        return false;
    // Publishing equal data again keeps the grown gap, so repeated calls cause no extra
    // announcements.
    if (published_ == data)
        return true;
    published_ = std::move(data);
    restart_schedule(now, false);
    return true;
}

void DiscoveryState::receive(TimePoint now, const ReceivedPacket& packet) {
    const LinkInterface* link = interface_of(packet.interface_index);
    // Cheap checks come first, so a packet from an unlisted interface, another port or an off-link
    // source is never parsed.
    if (link == nullptr || packet.source.port != mdns_port || !link->is_on_link(packet.source.ip))
        return;
    const auto message = parse_dns_message(packet.bytes);
    if (!message)
        return;
    if (message->is_response) {
        for (auto& heard : read_announcements(settings_.type, *message))
            learn(now, std::move(heard));
    } else if (announces() && !answer_due_ &&
               asks_about(settings_.type, settings_.own_key, *message)) {
        // With the last announcement at 10.0 s, a query at 10.3 s is answered at 11.0 s and one at
        // 15 s at once.
        answer_due_ =
            last_announcement_ ? std::max(now, *last_announcement_ + least_answer_gap) : now;
    }
}

void DiscoveryState::advance(TimePoint now) {
    if (next_announcement_ && *next_announcement_ <= now) {
        if (queries_left_ > 0) {
            --queries_left_;
            packets_.push_back(encode_dns_message(instances_query(settings_.type)));
        }
        if (announces())
            announce(now);
        // Counted from `now`, not from the planned time, so a late call sends one announcement and
        // does not catch up on missed ones. The gaps run 1, 2, 4, 8, 16, 32 and then 60 s.
        next_announcement_ = now + announcement_gap_;
        announcement_gap_ = std::min(announcement_gap_ * 2, longest_gap);
        // A node with nothing to announce stops after its third query; `publish` or a new
        // interface sets the schedule going again.
        if (!announces() && queries_left_ == 0)
            next_announcement_.reset();
    }
    // Must follow the scheduled part: `announce` clears `answer_due_`, so an announcement just
    // queued also counts as the answer. `answer_due_` is set only when `published_` holds data,
    // which is never cleared afterwards.
    if (answer_due_ && *answer_due_ <= now)
        announce(now);
    expire(now);
}

TimePoint DiscoveryState::next_wake() const {
    TimePoint wake = TimePoint::max();
    if (next_announcement_)
        wake = std::min(wake, *next_announcement_);
    if (answer_due_)
        wake = std::min(wake, *answer_due_);
    for (const auto& [key, peer] : peers_)
        wake = std::min(wake, peer.expires);
    return wake;
}

std::vector<Bytes> DiscoveryState::take_packets() {
    return std::exchange(packets_, {});
}

std::vector<DiscoveryEvent> DiscoveryState::take_events() {
    return std::exchange(events_, {});
}

std::optional<Bytes> DiscoveryState::goodbye_packet() const {
    if (!announces() || !last_announcement_)
        return std::nullopt;
    // A time to live of 0 is what `learn` on the other side reads as a goodbye.
    return encode_dns_message(
        announcement_message(settings_.type, Announcement{settings_.own_key, *published_}, 0));
}

const LinkInterface* DiscoveryState::interface_of(unsigned index) const {
    const auto found = std::ranges::find(interfaces_, index, &LinkInterface::index);
    return found == interfaces_.end() ? nullptr : &*found;
}

void DiscoveryState::restart_schedule(TimePoint now, bool with_queries) {
    next_announcement_ = now;
    announcement_gap_ = first_gap;
    if (with_queries)
        queries_left_ = queries_per_start;
}

void DiscoveryState::learn(TimePoint now, HeardAnnouncement heard) {
    const InstanceKey& key = heard.announcement.key;
    // Multicast can bring this node's own announcements back; it must not list itself as a peer.
    if (key == settings_.own_key)
        return;
    const auto found = peers_.find(key);
    if (heard.ttl == 0) {
        if (found != peers_.end()) {
            peers_.erase(found);
            events_.push_back(Expired{key});
        }
        return;
    }
    // Renewal replaces the old deadline, so a shorter time to live also brings it forward.
    const TimePoint expires = now + seconds(std::min(heard.ttl, longest_peer_ttl_seconds));
    if (found == peers_.end()) {
        // Only new peers are turned away when the table is full; known ones still renew below.
        if (peers_.size() >= max_peers)
            return;
        // The data is copied here before the announcement moves into the event; `key` refers into
        // `heard` and must not be used after that move.
        peers_.emplace(key, Peer{heard.announcement.data, expires});
        events_.push_back(Discovered{std::move(heard.announcement)});
        return;
    }
    found->second.expires = expires;
    if (found->second.data != heard.announcement.data) {
        found->second.data = heard.announcement.data;
        events_.push_back(Discovered{std::move(heard.announcement)});
    }
}

void DiscoveryState::announce(TimePoint now) {
    packets_.push_back(encode_dns_message(announcement_message(
        settings_.type, Announcement{settings_.own_key, *published_}, record_ttl_seconds)));
    // Set for scheduled announcements and answers alike, so the one-second pause before an answer
    // counts from either.
    last_announcement_ = now;
    answer_due_.reset();
}

void DiscoveryState::expire(TimePoint now) {
    for (auto it = peers_.begin(); it != peers_.end();) {
        if (it->second.expires <= now) {
            events_.push_back(Expired{it->first});
            it = peers_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace platform::dnssd
