#pragma once

// The responder and browser of one node, with no I/O: packets and the time go in, packets to
// multicast and discovery events come out. The driver owns the sockets and the timer; tests step
// this object with made-up times.
//
// Schedule: an announcement at 0, 1, 3, 7 s and so on, the gap doubling up to a minute, with a
// query for the type beside the first three. It starts again when the published data changes or
// an interface appears. A query about this node is answered, but never sooner than a second
// after the last announcement (RFC 6762, section 6), so a flood of queries costs one packet a
// second. Records live two minutes; a peer not heard again by then expires.
//
// Every answer is multicast, also to a question that asks for a unicast one: the sockets hear
// the group only. Queries from ports other than 5353 (one-shot resolvers) get no answer, and
// names are not probed, since an instance is named after its node's key.

#include "platform/dnssd/discovery_event.hpp"
#include "platform/dnssd/link_interface.hpp"
#include "platform/dnssd/service_records.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace platform::dnssd {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

/// The port multicast DNS speaks from and to; packets from any other port are not answers.
constexpr std::uint16_t mdns_port = 5353;
/// The time to live of announced records: twice the longest gap between announcements.
constexpr std::uint32_t record_ttl_seconds = 120;
/// The most peers kept; announcements of further peers are dropped until one expires.
constexpr std::size_t max_peers = 256;

struct DiscoverySettings {
    ServiceType type;
    InstanceKey own_key;
    /// Whether this node announces itself and answers queries; it browses either way.
    bool advertise = true;
};

struct ReceivedPacket {
    unsigned interface_index = 0;
    addressing::SocketAddress source;
    ByteView bytes;
};

class DiscoveryState {
public:
    DiscoveryState(DiscoverySettings settings, TimePoint now);

    /// The interfaces multicast goes out on. Packets from others are dropped.
    void set_interfaces(TimePoint now, std::vector<LinkInterface> interfaces);
    /// Announces `data` from now on; false, and nothing changes, when it cannot be announced.
    bool publish(TimePoint now, ServiceData data);
    void receive(TimePoint now, const ReceivedPacket& packet);
    /// Does what is due by `now`.
    void advance(TimePoint now);
    /// When `advance` next has something to do.
    TimePoint next_wake() const;

    /// The packets to multicast on every interface, in order; taking them empties the list.
    std::vector<Bytes> take_packets();
    std::vector<DiscoveryEvent> take_events();
    /// The packet that withdraws this node's announcement, if it announced one.
    std::optional<Bytes> goodbye_packet() const;

private:
    struct Peer {
        ServiceData data;
        TimePoint expires;
    };

    bool announces() const { return settings_.advertise && published_.has_value(); }
    const LinkInterface* interface_of(unsigned index) const;
    void restart_schedule(TimePoint now, bool with_queries);
    void learn(TimePoint now, HeardAnnouncement heard);
    void announce(TimePoint now);
    void expire(TimePoint now);

    DiscoverySettings settings_;
    std::vector<LinkInterface> interfaces_;
    std::optional<ServiceData> published_;
    std::map<InstanceKey, Peer> peers_;

    std::optional<TimePoint> next_announcement_;
    Duration announcement_gap_;
    int queries_left_ = 0;
    std::optional<TimePoint> last_announcement_;
    std::optional<TimePoint> answer_due_;

    std::vector<Bytes> packets_;
    std::vector<DiscoveryEvent> events_;
};

} // namespace platform::dnssd
