/*
 * Translates between an announcement and the DNS-SD records that carry it. Outgoing, a PTR under
 * the service type names the instance, a TXT holds its attributes, and SRV records lead to host
 * names with their A and AAAA records. Incoming, read_announcements follows the same chain from
 * the PTR within a single message and drops an instance whole if a part is invalid.
 * announcement_message does not check its data, so make_announceable has to accept it first.
 */
#include "platform/dnssd/service_records.hpp"

#include "platform/base/utf8.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <set>

namespace platform::dnssd {
namespace {

constexpr std::string_view relay_key = "relay";
constexpr std::string_view user_data_key = "user-data";

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The limit counts bytes, not characters: a letter that takes two bytes in UTF-8 uses up two.
bool is_utf8_within(const std::string& text, std::size_t limit) {
    return text.size() <= limit && is_valid_utf8(as_bytes(text));
}

std::size_t count_family(const std::vector<addressing::SocketAddress>& addresses, bool v4) {
    return std::ranges::count_if(addresses, [v4](const auto& a) { return a.ip.is_v4() == v4; });
}

// Each family is counted on its own, and an empty list passes.
bool has_valid_addresses(const std::vector<addressing::SocketAddress>& addresses) {
    return count_family(addresses, true) <= max_addresses_per_family &&
           count_family(addresses, false) <= max_addresses_per_family &&
           std::ranges::none_of(addresses, [](const auto& a) { return a.port == 0; });
}

std::vector<std::string> txt_strings(const ServiceData& data) {
    std::vector<std::string> strings;
    if (data.relay)
        strings.push_back(fmt::format("{}={}", relay_key, *data.relay));
    if (data.user_data)
        strings.push_back(fmt::format("{}={}", user_data_key, *data.user_data));
    return strings;
}

// The size test guards the index. In "relay=x" entry[5] is '='; "relayed=x" has 'e' there and a
// bare "relay" is too short, so neither matches.
bool is_key(std::string_view entry, std::string_view key) {
    return entry.size() > key.size() && entry[key.size()] == '=' &&
           same_label(entry.substr(0, key.size()), key);
}

/// Reads the two attributes; the first of a repeated key counts (RFC 6763, section 6.4).
bool read_attributes(const TxtData& txt, ServiceData& data) {
    for (const auto& entry : txt.strings) {
        for (auto [key, field, limit] :
             {std::tuple{relay_key, &data.relay, max_relay_size},
              std::tuple{user_data_key, &data.user_data, max_user_data_size}}) {
            // An empty value counts as set: after "relay=", a second relay entry is skipped
            // without being checked.
            if (field->has_value() || !is_key(entry, key))
                continue;
            // Skips the key and the '=': for "user-data=ab", 9 + 1 characters go and "ab" remains.
            std::string value = entry.substr(key.size() + 1);
            // One bad value rejects the whole instance, not just the attribute.
            if (!is_utf8_within(value, limit))
                return false;
            *field = std::move(value);
        }
    }
    return true;
}

std::optional<boost::asio::ip::address> address_of(const DnsRecord& record) {
    if (const auto* a = std::get_if<AData>(&record.data))
        return boost::asio::ip::address_v4(a->address);
    if (const auto* aaaa = std::get_if<AaaaData>(&record.data))
        return boost::asio::ip::address_v6(aaaa->address);
    return std::nullopt;
}

/// The addresses the instance's SRV records lead to, each with its SRV's port.
std::optional<std::vector<addressing::SocketAddress>> read_addresses(const DnsName& instance,
                                                                     const DnsMessage& response) {
    // The set drops repeats, as when two SRV records give the same address and port, and yields
    // the same order that make_announceable produces.
    std::set<addressing::SocketAddress> addresses;
    for (const auto& srv_record : response.records) {
        const auto* srv = std::get_if<SrvData>(&srv_record.data);
        if (srv == nullptr || !srv_record.name.same_as(instance))
            continue;
        if (srv->port == 0)
            return std::nullopt;
        // Searches the whole message for each SRV, since the address records may stand before or
        // after it.
        for (const auto& record : response.records) {
            if (!record.name.same_as(srv->target))
                continue;
            if (auto ip = address_of(record))
                addresses.insert(addressing::SocketAddress{*ip, srv->port});
        }
    }
    std::vector<addressing::SocketAddress> sorted(addresses.begin(), addresses.end());
    if (!has_valid_addresses(sorted))
        return std::nullopt;
    return sorted;
}

std::optional<ServiceData> read_instance(const DnsName& instance, const DnsMessage& response) {
    const TxtData* txt = nullptr;
    for (const auto& record : response.records) {
        const auto* found = std::get_if<TxtData>(&record.data);
        if (found == nullptr || !record.name.same_as(instance))
            continue;
        // With two TXT records it would be unclear which one counts, so the instance is refused.
        if (txt != nullptr)
            return std::nullopt;
        txt = found;
    }
    if (txt == nullptr)
        return std::nullopt;
    ServiceData data;
    if (!read_attributes(*txt, data))
        return std::nullopt;
    auto addresses = read_addresses(instance, response);
    if (!addresses)
        return std::nullopt;
    data.addresses = std::move(*addresses);
    return data;
}

/// The instance label of a PTR target of the type: one label in front of the type's name.
std::optional<InstanceKey> instance_key_of(const ServiceType& type, const DnsName& target) {
    const auto& type_labels = type.type_name().labels;
    // Also guarantees a first label, which keeps begin() + 1 and front() below valid.
    if (target.labels.size() != type_labels.size() + 1)
        return std::nullopt;
    DnsName rest{{target.labels.begin() + 1, target.labels.end()}};
    if (!rest.same_as(type.type_name()))
        return std::nullopt;
    return InstanceKey::from_label(target.labels.front());
}

} // namespace

std::optional<ServiceType> ServiceType::from_name(std::string_view name) {
    // Emptiness is tested first because front() and back() need a character. "my-node" passes;
    // "-a", "a--b" and "123", which has no letter, do not.
    if (name.empty() || name.size() > 15 || name.front() == '-' || name.back() == '-' ||
        name.find("--") != std::string_view::npos ||
        !std::ranges::all_of(name, is_name_character) || !std::ranges::any_of(name, is_letter)) {
        return std::nullopt;
    }
    return ServiceType(DnsName{{"_" + std::string(name), "_udp", "local"}});
}

DnsName ServiceType::enumeration_name() {
    return DnsName{{"_services", "_dns-sd", "_udp", "local"}};
}

DnsName ServiceType::instance_name(const InstanceKey& key) const {
    DnsName name{{key.label()}};
    name.labels.insert(name.labels.end(), type_name_.labels.begin(), type_name_.labels.end());
    return name;
}

// The port gives each SRV its own host: 4433 makes "<label>-4433.local". The first label has at
// most 52 + 1 + 5 = 58 characters, within the 63 that DNS allows.
DnsName ServiceType::host_name(const InstanceKey& key, std::uint16_t port) {
    return DnsName{{fmt::format("{}-{}", key.label(), port), "local"}};
}

// Sorting comes first because unique only removes neighbours, and repeats go before the count so
// that they do not use up the limit. `data` stays rearranged even when the result is false.
bool make_announceable(ServiceData& data) {
    std::ranges::sort(data.addresses);
    const auto repeats = std::ranges::unique(data.addresses);
    data.addresses.erase(repeats.begin(), repeats.end());
    return has_valid_addresses(data.addresses) &&
           (!data.relay || is_utf8_within(*data.relay, max_relay_size)) &&
           (!data.user_data || is_utf8_within(*data.user_data, max_user_data_size));
}

// All records share `ttl`, and a value of 0 turns the message into a goodbye.
DnsMessage announcement_message(const ServiceType& type, const Announcement& announcement,
                                std::uint32_t ttl) {
    const DnsName instance = type.instance_name(announcement.key);
    DnsMessage message{.is_response = true};
    auto add = [&](DnsName name, std::uint16_t record_type, bool flush, RecordData data) {
        message.records.push_back(
            DnsRecord{std::move(name), record_type, flush, ttl, std::move(data)});
    };
    // Other nodes have PTR records under this same name, so it goes without the flush flag, which
    // would push theirs out of caches. The records under names of this node alone set the flag.
    add(type.type_name(), record_type::ptr, false, PtrData{instance});
    // A goodbye leaves this record out: it stands for the type, which other nodes may still offer.
    if (ttl > 0)
        add(ServiceType::enumeration_name(), record_type::ptr, false, PtrData{type.type_name()});
    add(instance, record_type::txt, true, TxtData{txt_strings(announcement.data)});
    // An SRV record holds a single port, so addresses are grouped by it. Two IPv4 addresses on
    // port 5000 and an IPv6 one on 6000 give two SRV records, the first host with two A records
    // and the second with one AAAA.
    std::map<std::uint16_t, std::vector<boost::asio::ip::address>> by_port;
    for (const auto& address : announcement.data.addresses)
        by_port[address.port].push_back(address.ip);
    for (const auto& [port, ips] : by_port) {
        const DnsName host = ServiceType::host_name(announcement.key, port);
        add(instance, record_type::srv, true, SrvData{0, 0, port, host});
        for (const auto& ip : ips) {
            if (ip.is_v4())
                add(host, record_type::a, true, AData{ip.to_v4().to_bytes()});
            else
                add(host, record_type::aaaa, true, AaaaData{ip.to_v6().to_bytes()});
        }
    }
    return message;
}

DnsMessage instances_query(const ServiceType& type) {
    return DnsMessage{.questions = {DnsQuestion{type.type_name(), record_type::ptr}}};
}

// Compares names only; the record type a question asks for is not looked at.
bool asks_about(const ServiceType& type, const InstanceKey& own, const DnsMessage& query) {
    if (query.is_response)
        return false;
    const DnsName instance = type.instance_name(own);
    return std::ranges::any_of(query.questions, [&](const DnsQuestion& question) {
        const auto& labels = question.name.labels;
        const std::string host_prefix = own.label() + "-";
        const bool own_host =
            labels.size() == 2 &&
            same_label(std::string_view(labels[0]).substr(0, host_prefix.size()), host_prefix) &&
            same_label(labels[1], "local");
        return question.name.same_as(type.type_name()) ||
               question.name.same_as(ServiceType::enumeration_name()) ||
               question.name.same_as(instance) || own_host;
    });
}

// Repeated PTR records give repeated entries, and the node's own key is not filtered out here.
std::vector<HeardAnnouncement> read_announcements(const ServiceType& type,
                                                  const DnsMessage& response) {
    std::vector<HeardAnnouncement> heard;
    if (!response.is_response)
        return heard;
    for (const auto& record : response.records) {
        const auto* ptr = std::get_if<PtrData>(&record.data);
        if (ptr == nullptr || !record.name.same_as(type.type_name()))
            continue;
        const auto key = instance_key_of(type, ptr->target);
        if (!key)
            continue;
        // A goodbye is taken on its PTR alone, with empty data; otherwise the TXT and any
        // addresses must be in this same message.
        if (record.ttl == 0) {
            heard.push_back(HeardAnnouncement{Announcement{*key, {}}, 0});
        } else if (auto data = read_instance(ptr->target, response)) {
            heard.push_back(HeardAnnouncement{Announcement{*key, std::move(*data)}, record.ttl});
        }
    }
    return heard;
}

} // namespace platform::dnssd
