#pragma once

// A DNS message in the parts multicast DNS uses, read from and written to the wire. Only the
// record types of service discovery keep their data; any other record keeps its name and type.

#include "platform/base/bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::dnssd {

/// Whether two labels are equal without regard to ASCII case, as DNS compares them.
bool same_label(std::string_view a, std::string_view b);

/// A domain name as its labels. Labels are bytes: a DNS-SD instance label may hold dots and
/// spaces. Names compare without regard to ASCII case, as DNS does.
struct DnsName {
    std::vector<std::string> labels;

    bool same_as(const DnsName& other) const;
};

namespace record_type {
constexpr std::uint16_t a = 1;
constexpr std::uint16_t ptr = 12;
constexpr std::uint16_t txt = 16;
constexpr std::uint16_t aaaa = 28;
constexpr std::uint16_t srv = 33;
constexpr std::uint16_t any = 255;
} // namespace record_type

struct DnsQuestion {
    DnsName name;
    std::uint16_t type = 0;
};

struct PtrData {
    DnsName target;
};
struct SrvData {
    std::uint16_t priority = 0;
    std::uint16_t weight = 0;
    std::uint16_t port = 0;
    DnsName target;
};
struct TxtData {
    std::vector<std::string> strings;
};
struct AData {
    ByteArray<4> address{};
};
struct AaaaData {
    ByteArray<16> address{};
};
/// A record of a type this layer has no use for.
struct OtherData {};

using RecordData = std::variant<PtrData, SrvData, TxtData, AData, AaaaData, OtherData>;

struct DnsRecord {
    DnsName name;
    std::uint16_t type = 0;
    /// Multicast DNS's cache-flush bit, the top bit of the class on the wire: this record
    /// replaces every cached one of its name and type.
    bool cache_flush = false;
    std::uint32_t ttl = 0;
    RecordData data;
};

struct DnsMessage {
    std::uint16_t id = 0;
    bool is_response = false;
    std::vector<DnsQuestion> questions;
    /// The answer and additional sections together: multicast DNS gives both the same meaning.
    /// Authority records, which only probes carry, are not kept.
    std::vector<DnsRecord> records;
};

/// The largest message multicast DNS allows (RFC 6762, section 17); larger ones are dropped.
constexpr std::size_t max_message_size = 9000;
/// The most questions and records one message may hold; a message with more is dropped.
constexpr std::size_t max_message_entries = 128;

/// The message in `wire`, or nothing when it is not a well-formed standard query or answer of
/// class IN: too large, too many entries, truncated, a bad name or record, another opcode, a
/// non-zero response code.
std::optional<DnsMessage> parse_dns_message(ByteView wire);

/// The wire form of `message`, names compressed. Records of `OtherData` cannot be written.
Bytes encode_dns_message(const DnsMessage& message);

} // namespace platform::dnssd
