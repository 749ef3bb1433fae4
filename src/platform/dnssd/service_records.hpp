#pragma once

// How one node's announcement is laid out as DNS-SD records (RFC 6763), and read back.
//
// All of it goes in one message: the type's PTR to the instance, the PTR that lists the type
// among the services of the link (RFC 6763, section 9: what a browser of every type asks for), one
// TXT with the attributes "relay" and "user-data", one SRV per port naming the host
// "<instance>-<port>.local", and that host's A and AAAA records. So every address travels with its
// own port, and a listener rebuilds exactly the set the node announced from that one message, never
// from a mix of old and new.

#include "platform/addressing/socket_address.hpp"
#include "platform/dnssd/dns_message.hpp"
#include "platform/dnssd/instance_key.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dnssd {

/// The longest user data: with "user-data=" it fills one TXT string of 255 bytes.
constexpr std::size_t max_user_data_size = 245;
/// The longest relay URL text: with "relay=" it fills one TXT string.
constexpr std::size_t max_relay_size = 249;
/// The most addresses one announcement carries, of each family; 16 and 16 still fit one packet.
constexpr std::size_t max_addresses_per_family = 16;

/// What a node announces of itself.
struct ServiceData {
    /// Kept sorted and without repeats, so that two equal sets compare equal.
    std::vector<addressing::SocketAddress> addresses;
    std::optional<std::string> relay;
    std::optional<std::string> user_data;

    friend bool operator==(const ServiceData&, const ServiceData&) = default;
};

struct Announcement {
    InstanceKey key;
    ServiceData data;
};

/// A service type, "_<name>._udp.local".
class ServiceType {
public:
    /// The type of a service name of RFC 6763, section 7.2: 1 to 15 letters, digits and
    /// hyphens, at least one letter, no hyphen at either end or next to another.
    static std::optional<ServiceType> from_name(std::string_view name);

    const DnsName& type_name() const { return type_name_; }
    /// The name under which the link's service types are listed.
    static DnsName enumeration_name();
    DnsName instance_name(const InstanceKey& key) const;
    static DnsName host_name(const InstanceKey& key, std::uint16_t port);

private:
    explicit ServiceType(DnsName type_name) : type_name_(std::move(type_name)) {}
    DnsName type_name_;
};

/// Sorts the addresses of `data` and removes their repeats; false when `data` cannot be
/// announced: addresses beyond their bound or without a port, a relay or user data text
/// beyond its bound or not UTF-8.
bool make_announceable(ServiceData& data);

/// The response that announces `announcement`; a time to live of 0 says goodbye. A goodbye
/// leaves out the listing of the type, which other instances of the type still hold up.
DnsMessage announcement_message(const ServiceType& type, const Announcement& announcement,
                                std::uint32_t ttl);

/// The query for every instance of the type.
DnsMessage instances_query(const ServiceType& type);

/// Whether the query asks for the link's service types, about the type, or about the instance
/// or hosts of `own`.
bool asks_about(const ServiceType& type, const InstanceKey& own, const DnsMessage& query);

struct HeardAnnouncement {
    Announcement announcement;
    /// The PTR record's time to live; 0 says the instance has gone, and `data` is then empty.
    std::uint32_t ttl = 0;
};

/// The instances of the type that a response announces. An instance is left out when its
/// label names no valid key, it lacks its one TXT record, its attributes are not UTF-8 or too
/// long, or its addresses are malformed or too many.
std::vector<HeardAnnouncement> read_announcements(const ServiceType& type,
                                                  const DnsMessage& response);

} // namespace platform::dnssd
