// Instance labels and the DNS-SD records of an announcement, written and read back.

#include "platform/dnssd/base32.hpp"
#include "platform/dnssd/dns_message.hpp"
#include "platform/dnssd/service_records.hpp"
#include "platform/dnssd/test_keys.hpp"

#include <gtest/gtest.h>

namespace dnssd_test {
namespace {

using namespace platform::dnssd;

const ServiceType service_type = *ServiceType::from_name("corvanev1");

platform::addressing::SocketAddress at(const char* ip, std::uint16_t port) {
    return platform::addressing::SocketAddress{boost::asio::ip::make_address(ip), port};
}

TEST(Base32, MatchesTheStandardVectorsAndRefusesOtherSpellings) {
    // RFC 4648, section 10, in lower case without padding.
    const std::vector<std::pair<std::string, std::string>> vectors{{"", ""},
                                                                   {"f", "my"},
                                                                   {"fo", "mzxq"},
                                                                   {"foo", "mzxw6"},
                                                                   {"foob", "mzxw6yq"},
                                                                   {"fooba", "mzxw6ytb"},
                                                                   {"foobar", "mzxw6ytboi"}};
    // Each pair is checked in both directions, so the encoder and the decoder cannot share a
    // mistake unnoticed.
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base32_lower(platform::as_bytes(plain)), encoded);
        const auto decoded = decode_base32(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
    EXPECT_TRUE(decode_base32("MZXW6YTBOI")); // DNS names keep no case
    // Lengths of 1, 3 and 6 characters fit no whole number of bytes. "mz" has a possible length,
    // but its 10 bits leave two over that are not zero; "my" is the one spelling of that byte. The
    // rest hold a character outside the alphabet: "1", "=" or a blank.
    for (const char* bad : {"m", "mzx", "mzxw6y", "mz", "mzxw1", "mzxw=", "mzxw 6"})
        EXPECT_FALSE(decode_base32(bad)) << bad;
}

TEST(InstanceKey, LabelIsFiftyTwoCharactersOfACurvePoint) {
    const InstanceKey key = key_from_seed(7);
    const std::string label = key.label();
    // 32 bytes are 256 bits, which is 51 characters of 5 bits and one bit more, so 52 characters.
    EXPECT_EQ(label.size(), 52u);
    EXPECT_EQ(InstanceKey::from_label(label), key);
    std::string upper = label;
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // have.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(InstanceKey::from_label(upper), key);

    platform::ByteArray<32> off_curve{};
    // Tests the bytes before it changes them, so it stops at the first value that is no curve
    // point and leaves that one in the array.
    for (platform::Byte first = 0; platform::crypto::ed25519_is_curve_point(off_curve); ++first)
        off_curve[0] = first;
    // The last character carries one bit of the key and four spare ones that must be zero, so it
    // can only be "a" or "q"; "b" sets a spare bit. The off-curve label is well formed and fails
    // on the curve check alone.
    for (const std::string& bad : {label.substr(1), label + "a", "1" + label.substr(1),
                                   label.substr(0, 51) + "b", base32_lower(off_curve)})
        EXPECT_FALSE(InstanceKey::from_label(bad)) << bad;
}

TEST(ServiceRecords, AnAnnouncementReadsBackExactly) {
    // Ports differ per family and per address: each travels with its own.
    const Announcement sent{key_from_seed(1),
                            ServiceData{{at("10.0.0.1", 4001), at("10.0.0.2", 4002),
                                         at("fd00::1", 4001), at("fe80::1", 4003)},
                                        "https://relay.example/",
                                        "sig|12/0|https://relay.example/"}};
    // Goes through the encoded bytes, so the writer and the parser are tested together with the
    // records.
    const auto message =
        parse_dns_message(encode_dns_message(announcement_message(service_type, sent, 120)));
    ASSERT_TRUE(message);
    // The type's PTR, its listing, TXT, then per port an SRV and the host's addresses.
    EXPECT_EQ(message->records.size(), 3u + 3u + 4u);
    const auto heard = read_announcements(service_type, *message);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].announcement.key, sent.key);
    EXPECT_EQ(heard[0].announcement.data, sent.data);
    EXPECT_EQ(heard[0].ttl, 120u);

    // The unique records carry the cache-flush bit, the shared PTR does not.
    for (const auto& record : message->records)
        EXPECT_EQ(record.cache_flush, record.type != record_type::ptr);

    // A time to live of 0 is how multicast DNS withdraws a record. The reader still has to return
    // the announcement, so that the receiver learns which instance is gone.
    const auto goodbye =
        parse_dns_message(encode_dns_message(announcement_message(service_type, sent, 0)));
    ASSERT_TRUE(goodbye);
    const auto gone = read_announcements(service_type, *goodbye);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].ttl, 0u);
    // 9 records instead of 10: other nodes may still offer the type, so one node that leaves does
    // not withdraw the listing.
    EXPECT_EQ(goodbye->records.size(), message->records.size() - 1); // the listing stays
}

// Without addresses there is no port and so no SRV record to read; the key and the data must still
// come back, with the relay absent rather than empty.
TEST(ServiceRecords, NoRelayAndNoAddressesStillAnnounce) {
    const Announcement sent{key_from_seed(2), ServiceData{{}, std::nullopt, "sig|12/0"}};
    const auto heard = read_announcements(
        service_type,
        *parse_dns_message(encode_dns_message(announcement_message(service_type, sent, 120))));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].announcement.data, sent.data);
}

TEST(ServiceRecords, OtherTypesAndTheirQueriesAreNotOurs) {
    const auto other = *ServiceType::from_name("othersvc");
    const Announcement sent{key_from_seed(3), ServiceData{{at("10.0.0.1", 1)}, std::nullopt, "x"}};
    const auto message =
        *parse_dns_message(encode_dns_message(announcement_message(other, sent, 120)));
    // The packet is sound but of another type, so the result is empty and not an error.
    EXPECT_TRUE(read_announcements(service_type, message).empty());

    const InstanceKey own = key_from_seed(4);
    // Two general questions concern every node of the type: the one for its instances and the one
    // that lists all types. The same question about another type does not.
    EXPECT_TRUE(asks_about(service_type, own, instances_query(service_type)));
    const DnsMessage listing{.questions = {{ServiceType::enumeration_name(), record_type::ptr}}};
    EXPECT_TRUE(asks_about(service_type, own, listing));
    EXPECT_FALSE(asks_about(service_type, own, instances_query(other)));
    // Asks for names that contain the node's own key. The same message is no question to the key
    // of seed 5, so a node answers only for itself.
    DnsMessage resolve{.questions = {{service_type.instance_name(own), record_type::srv},
                                     {ServiceType::host_name(own, 4001), record_type::a}}};
    EXPECT_TRUE(asks_about(service_type, own, resolve));
    EXPECT_FALSE(asks_about(service_type, key_from_seed(5), resolve));
}

} // namespace
} // namespace dnssd_test
