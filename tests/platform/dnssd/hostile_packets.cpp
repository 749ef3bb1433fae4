#include "platform/dnssd/hostile_packets.hpp"

#include "platform/crypto/ed25519.hpp"
#include "platform/dnssd/base32.hpp"
#include "platform/dnssd/discovery_state.hpp"
#include "platform/dnssd/test_keys.hpp"

namespace dnssd_test {
namespace {

using namespace platform::dnssd;
using platform::Bytes;

const ServiceType service_type = *ServiceType::from_name("corvanev1");

SocketAddress v4(const char* ip, std::uint16_t port) {
    return SocketAddress{boost::asio::ip::make_address(ip), port};
}

ServiceData sound_data() {
    return ServiceData{{v4("10.77.0.150", 4000)}, std::nullopt, "data"};
}

DnsMessage announcing(int seed, ServiceData data) {
    return announcement_message(service_type, Announcement{key_from_seed(seed), std::move(data)},
                                record_ttl_seconds);
}

/// The announcement with the PTR leading to an instance label of the caller's choice.
Bytes with_label(int seed, const std::string& label) {
    DnsMessage message = announcing(seed, sound_data());
    std::get<PtrData>(message.records.front().data).target.labels.front() = label;
    return encode_dns_message(message);
}

std::string off_curve_label() {
    for (platform::Byte first = 0;; ++first) {
        platform::ByteArray<32> bytes{first, 1, 2, 3};
        if (!platform::crypto::ed25519_is_curve_point(bytes))
            return base32_lower(bytes);
    }
}

Bytes with_header_bits(int seed, std::size_t at, platform::Byte set, platform::Byte clear) {
    Bytes bytes = encode_dns_message(announcing(seed, sound_data()));
    bytes[at] = static_cast<platform::Byte>((bytes[at] | set) & ~clear);
    return bytes;
}

} // namespace

Bytes sound_announcement(int seed, const SocketAddress& address) {
    return encode_dns_message(announcing(seed, ServiceData{{address}, std::nullopt, "sound"}));
}

std::vector<HostilePacket> hostile_packets() {
    int seed = first_hostile_seed;
    std::vector<HostilePacket> packets;
    auto add = [&](std::string name, Bytes bytes) {
        packets.push_back(HostilePacket{std::move(name), std::move(bytes)});
        ++seed;
    };
    auto add_data = [&](std::string name, ServiceData data) {
        add(std::move(name), encode_dns_message(announcing(seed, std::move(data))));
    };
    auto add_message = [&](std::string name, auto change) {
        DnsMessage message = announcing(seed, sound_data());
        change(message);
        add(std::move(name), encode_dns_message(message));
    };

    packets.push_back(
        {"from off the link", encode_dns_message(announcing(seed++, sound_data())), false});
    packets.push_back({"from a port other than 5353",
                       encode_dns_message(announcing(seed++, sound_data())), true, 5354});

    ServiceData data = sound_data();
    data.user_data = "\xc3\x28 not UTF-8";
    add_data("user data not UTF-8", data);
    data = sound_data();
    data.relay = "https://relay.example/\xff";
    add_data("relay not UTF-8", data);
    data = sound_data();
    for (int i = 0; i <= static_cast<int>(max_addresses_per_family); ++i)
        data.addresses.push_back(v4("10.77.0.151", static_cast<std::uint16_t>(5000 + i)));
    add_data("17 IPv4 addresses", data);

    add_message("an SRV with port 0", [](DnsMessage& message) {
        for (auto& record : message.records) {
            if (auto* srv = std::get_if<SrvData>(&record.data))
                srv->port = 0;
        }
    });
    add_message("two TXT records", [](DnsMessage& message) {
        DnsRecord second = message.records.at(1);
        std::get<TxtData>(second.data).strings = {"user-data=other"};
        message.records.push_back(second);
    });
    add_message("no TXT record",
                [](DnsMessage& message) { message.records.erase(message.records.begin() + 1); });
    add_message("more entries than a message may hold", [](DnsMessage& message) {
        for (std::size_t i = 0; i < max_message_entries; ++i)
            message.records.push_back(DnsRecord{
                {{"filler", "local"}}, record_type::a, false, 120, AData{{10, 77, 0, 152}}});
    });
    add_message("larger than 9000 bytes", [](DnsMessage& message) {
        message.records.push_back(
            DnsRecord{{{"filler", "local"}},
                      record_type::txt,
                      false,
                      120,
                      TxtData{std::vector<std::string>(40, std::string(250, 'f'))}});
    });

    add("an instance label of 51 characters",
        with_label(seed, key_from_seed(seed).label().substr(1)));
    add("an instance label of 53 characters", with_label(seed, key_from_seed(seed).label() + "a"));
    add("an instance label outside base32",
        with_label(seed, "1" + key_from_seed(seed).label().substr(1)));
    add("an instance key off the curve", with_label(seed, off_curve_label()));

    Bytes cut = encode_dns_message(announcing(seed, sound_data()));
    cut.resize(cut.size() / 2);
    add("cut in half", cut);
    Bytes short_address = encode_dns_message(announcing(seed, sound_data()));
    short_address[short_address.size() - 5] = 3; // the last record is the A record, of 4 bytes
    short_address.pop_back();
    add("an A record of 3 bytes", short_address);
    add("a name that points at itself", Bytes{0,  0, 0x84, 0, 0, 0, 0, 1, 0,   0, 0, 0,    0xc0,
                                              12, 0, 12,   0, 1, 0, 0, 0, 120, 0, 2, 0xc0, 12});
    add("a response code of 3", with_header_bits(seed, 3, 0x03, 0));
    add("an opcode of 2", with_header_bits(seed, 2, 0x10, 0));
    add("answers in a query", with_header_bits(seed, 2, 0, 0x80));
    return packets;
}

} // namespace dnssd_test
