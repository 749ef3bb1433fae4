#pragma once

#include "platform/base/bytes.hpp"
#include "platform/dnssd/service_records.hpp"

#include <string>
#include <vector>

namespace dnssd_test {

/// A packet that must be dropped, and where it comes from.
struct HostilePacket {
    std::string name;
    platform::Bytes bytes;
    /// False for a packet sent from an address outside the receiver's link.
    bool on_link = true;
    /// The source port; multicast DNS answers come from 5353 only.
    std::uint16_t source_port = 5353;
};

/// The seeds of the keys the hostile packets announce; none of them may ever be discovered.
constexpr int first_hostile_seed = 100;

/// Malformed and hostile packets, each announcing (or trying to) a made-up instance of the
/// "corvanev1" type that a receiver must not report.
std::vector<HostilePacket> hostile_packets();

/// A sound announcement of the made-up node `seed` at `address`.
platform::Bytes sound_announcement(int seed, const platform::addressing::SocketAddress& address);

} // namespace dnssd_test
