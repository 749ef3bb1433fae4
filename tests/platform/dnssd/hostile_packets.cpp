/*
 * Builds the table of packets that a receiver has to drop, plus sound announcements to compare
 * them with. Nearly every case starts as a sound announcement from announcing, which is then
 * spoilt in one way: in its source, its data, its records, its instance label or its encoded
 * bytes. Table collects the cases and moves to the next seed after each, so a packet has to be
 * built from the current seed before it is added. hostile_packets runs the groups in a fixed
 * order, which also fixes the seed each case gets.
 */
#include "platform/dnssd/hostile_packets.hpp"

#include "platform/crypto/ed25519.hpp"
#include "platform/dnssd/base32.hpp"
#include "platform/dnssd/discovery_state.hpp"
#include "platform/dnssd/test_keys.hpp"

#include <algorithm>

namespace dnssd_test {
namespace {

using namespace platform::dnssd;
using platform::Bytes;

const ServiceType service_type = *ServiceType::from_name("corvanev1");

platform::addressing::SocketAddress v4(const char* ip, std::uint16_t port) {
    return platform::addressing::SocketAddress{boost::asio::ip::make_address(ip), port};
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

// Gives a well-formed label of the right length, so that only the curve check can refuse it. About
// half of all 32-byte strings are no point, so the search ends after a few steps.
std::string off_curve_label() {
    for (platform::Byte first = 0;; ++first) {
        platform::ByteArray<32> bytes{first, 1, 2, 3};
        if (!platform::crypto::ed25519_is_curve_point(bytes))
            return base32_lower(bytes);
    }
}

// Spoils one byte of the encoded header, which takes up the first 12 bytes. Bits are set first and
// cleared after, so a bit named in both ends up clear.
Bytes with_header_bits(int seed, std::size_t at, platform::Byte set, platform::Byte clear) {
    Bytes bytes = encode_dns_message(announcing(seed, sound_data()));
    bytes[at] = static_cast<platform::Byte>((bytes[at] | set) & ~clear);
    return bytes;
}

// Returns end() when there is no TXT record; the callers dereference or erase the result, so they
// pass messages that still have theirs.
std::vector<DnsRecord>::iterator txt_record(DnsMessage& message) {
    return std::ranges::find(message.records, record_type::txt, &DnsRecord::type);
}

/// The table being made; each case announces a key of its own, so that none hides another.
class Table {
public:
    int seed() const { return seed_; }
    DnsMessage sound_message() const { return announcing(seed_, sound_data()); }

    // The seed moves on only after the packet is stored. Arguments built from seed() or
    // sound_message() are evaluated before that, so they carry the seed of this very case.
    void add(std::string name, Bytes bytes, bool on_link = true, std::uint16_t port = mdns_port) {
        packets.push_back(HostilePacket{std::move(name), std::move(bytes), on_link, port});
        ++seed_;
    }
    void add_data(std::string name, ServiceData data) {
        add(std::move(name), encode_dns_message(announcing(seed_, std::move(data))));
    }
    // For faults that the encoder can still write: the change works on the records, and the
    // encoding follows.
    template <typename Change> void add_changed(std::string name, Change change) {
        DnsMessage message = sound_message();
        change(message);
        add(std::move(name), encode_dns_message(message));
    }

    std::vector<HostilePacket> packets;

private:
    int seed_ = first_hostile_seed;
};

// The bytes of both packets are sound, so a receiver can refuse them only by where they came from.
void add_bad_sources(Table& table) {
    table.add("from off the link", encode_dns_message(table.sound_message()), false);
    table.add("from a port other than 5353", encode_dns_message(table.sound_message()), true, 5354);
}

void add_bad_attributes(Table& table) {
    ServiceData data = sound_data();
    // 0xc3 opens a two-byte sequence, but 0x28 is no continuation byte. The relay below uses 0xff,
    // which occurs nowhere in UTF-8.
    data.user_data = "\xc3\x28 not UTF-8";
    table.add_data("user data not UTF-8", data);
    // Starts again from sound data, so that each packet has one fault and not those of the cases
    // before it.
    data = sound_data();
    data.relay = "https://relay.example/\xff";
    table.add_data("relay not UTF-8", data);
    data = sound_data();
    // The inclusive bound makes the loop alone add one address more than the limit. Each has its
    // own port, so no two are equal.
    for (int i = 0; i <= static_cast<int>(max_addresses_per_family); ++i)
        data.addresses.push_back(v4("10.77.0.151", static_cast<std::uint16_t>(5000 + i)));
    table.add_data("17 IPv4 addresses", data);
}

void add_bad_records(Table& table) {
    table.add_changed("an SRV with port 0", [](DnsMessage& message) {
        for (auto& record : message.records) {
            if (auto* srv = std::get_if<SrvData>(&record.data))
                srv->port = 0;
        }
    });
    table.add_changed("two TXT records", [](DnsMessage& message) {
        // A copy, not a reference: push_back may move the records elsewhere. The name stays the
        // same and only the strings differ, so the two records contradict each other.
        DnsRecord second = *txt_record(message);
        std::get<TxtData>(second.data).strings = {"user-data=other"};
        message.records.push_back(second);
    });
    table.add_changed("no TXT record",
                      [](DnsMessage& message) { message.records.erase(txt_record(message)); });
    table.add_changed("more entries than a message may hold", [](DnsMessage& message) {
        // Adds the full limit on top of the records already there, which takes the total over it.
        for (std::size_t i = 0; i < max_message_entries; ++i)
            message.records.push_back(DnsRecord{
                {{"filler", "local"}}, record_type::a, false, 120, AData{{10, 77, 0, 152}}});
    });
    table.add_changed("larger than 9000 bytes", [](DnsMessage& message) {
        // 40 strings of 250 characters, each with its length byte, make 10040 bytes. Every string
        // stays under the 255 bytes DNS allows, so size is the only fault.
        TxtData filler{std::vector<std::string>(40, std::string(250, 'f'))};
        message.records.push_back(
            DnsRecord{{{"filler", "local"}}, record_type::txt, false, 120, std::move(filler)});
    });
}

void add_bad_labels(Table& table) {
    // Taken once, from the seed of the first case; the later cases spoil this same label while
    // their seeds move on.
    const std::string label = key_from_seed(table.seed()).label();
    table.add("an instance label of 51 characters", with_label(table.seed(), label.substr(1)));
    table.add("an instance label of 53 characters", with_label(table.seed(), label + "a"));
    table.add("an instance label outside base32", with_label(table.seed(), "1" + label.substr(1)));
    table.add("an instance key off the curve", with_label(table.seed(), off_curve_label()));
}

void add_bad_wire(Table& table) {
    Bytes cut = encode_dns_message(table.sound_message());
    cut.resize(cut.size() / 2);
    table.add("cut in half", cut);
    Bytes short_address = encode_dns_message(table.sound_message());
    // The byte before the 4 address bytes is the low byte of the record's length. Changing it
    // together with the size of the packet keeps the two in step, so the packet is not merely cut
    // short: the address itself has the wrong size.
    short_address[short_address.size() - 5] = 3; // the last record is the A record, of 4 bytes
    short_address.pop_back();
    table.add("an A record of 3 bytes", short_address);
    Bytes long_address = encode_dns_message(table.sound_message());
    long_address[long_address.size() - 5] = 5;
    long_address.push_back(0);
    table.add("an A record of 5 bytes", long_address);
    // The header announces one answer and ends at offset 12. There the name is a pointer, 0xc0 12,
    // to offset 12 again, so a reader that follows pointers without a bound would not finish.
    table.add("a name that points at itself",
              Bytes{0,  0, 0x84, 0, 0, 0, 0, 1, 0,   0, 0, 0,    0xc0,
                    12, 0, 12,   0, 1, 0, 0, 0, 120, 0, 2, 0xc0, 12});
    // The response code is the low four bits of byte 3. In byte 2 the opcode starts at bit 3, so
    // 0x10 is opcode 2, and 0x80 marks a response; clearing it turns the packet into a query that
    // carries answers.
    table.add("a response code of 3", with_header_bits(table.seed(), 3, 0x03, 0));
    table.add("an opcode of 2", with_header_bits(table.seed(), 2, 0x10, 0));
    table.add("answers in a query", with_header_bits(table.seed(), 2, 0, 0x80));
}

} // namespace

// Takes any seed, but one from first_hostile_seed on would share its key with a hostile case.
Bytes sound_announcement(int seed, const platform::addressing::SocketAddress& address) {
    return encode_dns_message(announcing(seed, ServiceData{{address}, std::nullopt, "sound"}));
}

std::vector<HostilePacket> hostile_packets() {
    Table table;
    add_bad_sources(table);
    add_bad_attributes(table);
    add_bad_records(table);
    add_bad_labels(table);
    add_bad_wire(table);
    // The packets are a member of the local table, so without the move they would be copied.
    return std::move(table.packets);
}

} // namespace dnssd_test
