/*
 * Pins down the CBOR form of node records and transport information, and the rules by which they
 * are verified and merged. Expected bytes are spelled out as hex, with text and integers writing
 * the heads, so that an error in the encoder cannot appear on both sides of a comparison. decode
 * and encode pass a single value through the library's reader and writer, and error_of turns a
 * result into text so that one table can hold accepted and refused input. Signatures and identity
 * checks use two fixed keys: node_key owns the record, other_key is a stranger.
 */
#include "corvane/addrs/node_info.hpp"
#include "support/hex_bytes.hpp"

#include <gtest/gtest.h>

namespace corvane::addrs {
namespace {

using platform::Bytes;
using platform::addressing::CustomAddress;
using platform::addressing::EndpointAddress;
using platform::addressing::SocketAddress;
using test_support::hex_bytes;

// Fixed seeds give the same keys in each run, so a failure can be repeated byte for byte.
const auto node_key = core::SigningKey::from_seed({1});
const auto other_key = core::SigningKey::from_seed({2});

/// A CBOR text string, spelled out.
std::string text(std::string_view value) {
    // A length below 24 sits in the head byte itself: "node_id" has 7 bytes and starts with 67.
    // Longer text gets 78 and one length byte, so 25 characters start with 7819. This holds up to
    // 255 bytes; beyond that the two digits of the length would no longer do.
    const std::string head = value.size() < 24 ? fmt::format("{:02x}", 0x60 + value.size())
                                               : fmt::format("78{:02x}", value.size());
    return head + platform::to_hex(platform::as_bytes(value));
}

/// A byte sequence as an array of integers, spelled out.
std::string integers(platform::ByteView bytes) {
    // The array head follows the same rule as text: 4 elements give 84, 32 give 9820. Each element
    // is then an integer of its own, one byte below 24 and two from there on, so 0x0a becomes 0a
    // and 0xab becomes 18ab.
    std::string out = bytes.size() < 24 ? fmt::format("{:02x}", 0x80 + bytes.size())
                                        : fmt::format("98{:02x}", bytes.size());
    for (const auto byte : bytes)
        out += byte < 24 ? fmt::format("{:02x}", byte) : fmt::format("18{:02x}", byte);
    return out;
}

// An endpoint that has an id but no relay, IP or custom address; tests add what they need. The id
// is dereferenced unchecked because the bytes of a verifying key are a valid public key.
EndpointAddress endpoint_of(const core::SigningKey& key) {
    return {
        *platform::addressing::EndpointId::from_bytes(key.verifying_key().as_bytes()), {}, {}, {}};
}

// Hands back the decoder's own error, so that tests can compare its exact message.
template <typename T> platform::Result<T, platform::cbor::DecodeError> decode(const Bytes& bytes) {
    platform::cbor::Reader reader(bytes);
    return platform::cbor::read<T>(reader);
}

// The writer appends to out, which therefore has to be declared first and outlive it.
template <typename T> Bytes encode(const T& value) {
    Bytes out;
    platform::cbor::Writer writer(out);
    platform::cbor::write(writer, value);
    return out;
}

// Looks only at whether there is an error, not at the value: an update that succeeds with false
// also reads "ok".
std::string error_of(const auto& result) {
    return result ? "ok" : result.error().message();
}

// Errors found in a value after it was parsed carry no byte offset, hence the "None"; the
// individual message follows this prefix.
const std::string semantic = "an error occurred while processing a parsed value at position None: ";

TEST(NodeInfoForm, AFreshRecordIsAllNulls) {
    const auto fresh = NodeInfo::new_node(node_key.verifying_key());
    // a4 opens a map of four entries, 5820 a byte string of 32 bytes; f4 is false and f6 null.
    // Absent times and transports are written as null rather than left out.
    const Bytes expected =
        hex_bytes({"a4", text("node_id"), "5820", node_key.verifying_key().to_hex(),
                   text("bootstrap"), "f4", text("metrics"), "a4", text("failed_connections"), "00",
                   text("successful_connections"), "00", text("last_failed_at"), "f6",
                   text("last_succeeded_at"), "f6", text("transports"), "f6"});
    EXPECT_EQ(fresh.encode(), expected);
    EXPECT_EQ(NodeInfo::decode(expected), fresh);
}

TEST(NodeInfoForm, ReadsLenientlyAndRefusesWithTheFieldsName) {
    const std::string key = "5820" + node_key.verifying_key().to_hex();
    // Leaves out both time fields, so each case that uses it also shows that they may be absent.
    const std::string metrics = text("metrics") + "a2" + text("failed_connections") + "03" +
                                text("successful_connections") + "04";
    struct Case {
        std::string name;
        Bytes input;
        std::string outcome;
    };
    // The first case is decoded again after the loop and has to stay first. In the last one,
    // position 82 is the offset of the byte 20, which is -1 in CBOR: before it come 1 byte of map
    // head, 8 + 34 for the id, 10 + 1 for bootstrap, 8 + 1 for the head of the metrics and 19 for
    // the name of the count.
    const Case cases[] = {
        {"reordered, extra key, no transports",
         hex_bytes(
             {"a4", metrics, text("extra"), "80", text("bootstrap"), "f5", text("node_id"), key}),
         "ok"},
        {"bootstrap twice",
         hex_bytes({"a4", text("node_id"), key, text("bootstrap"), "f5", text("bootstrap"), "f4",
                    metrics}),
         semantic + "duplicate field `bootstrap`"},
        {"no metrics", hex_bytes({"a2", text("node_id"), key, text("bootstrap"), "f5"}),
         semantic + "missing field `metrics`"},
        {"unknown transport kind",
         hex_bytes({"a4", text("node_id"), key, text("bootstrap"), "f5", metrics,
                    text("transports"), "a1", text("Gossip"), "80"}),
         semantic + "unknown variant `Gossip`, expected `Trusted` or `Authenticated`"},
        {"bare variant name",
         hex_bytes({"a4", text("node_id"), key, text("bootstrap"), "f5", metrics,
                    text("transports"), text("Trusted")}),
         semantic + "invalid type: string, expected enum TransportInfo"},
        {"negative count",
         hex_bytes({"a3", text("node_id"), key, text("bootstrap"), "f5", text("metrics"), "a2",
                    text("failed_connections"), "20", text("successful_connections"), "00"}),
         "an error occurred while processing a parsed value at position Some(82): unexpected "
         "negative integer"},
    };
    for (const auto& c : cases) {
        const auto decoded = NodeInfo::decode(c.input);
        EXPECT_EQ(error_of(decoded), c.outcome) << c.name;
    }
    const auto lenient = NodeInfo::decode(cases[0].input);
    EXPECT_TRUE(lenient->bootstrap);
    // The counts 3 and 4 come from the input; the two absent times read as nullopt, just as a null
    // would.
    EXPECT_EQ(lenient->metrics, (NodeMetrics{3, 4, std::nullopt, std::nullopt}));
    EXPECT_FALSE(lenient->transports);
}

TEST(TransportForm, EveryEntryKindAsWorkedOutByHand) {
    auto endpoint = endpoint_of(node_key);
    endpoint.relay_urls.insert("https://relay.example/");
    endpoint.ip_addresses.insert({boost::asio::ip::make_address("10.0.0.7"), 4433});
    auto v6 = boost::asio::ip::make_address_v6("fe80::1");
    v6.scope_id(3); // not sent: it reads back as 0
    endpoint.ip_addresses.insert({v6, 9});
    // Two bytes are in use, but the storage is a fixed array of 30, which matters for the encoding
    // below.
    CustomAddress::Inline inline_data{2, {0xab, 0xcd}};
    endpoint.custom.insert({7, inline_data});
    const UnsignedTransportInfo info{{1000, 2}, {{endpoint}}};

    const auto key_bytes = node_key.verifying_key().as_bytes();
    const Bytes v4_bytes{10, 0, 0, 7};
    const auto v6_bytes = boost::asio::ip::make_address_v6("fe80::1").to_bytes();
    // All 30 bytes go out, zeros included, and the size field next to them says that 2 count.
    const Bytes inline_bytes = [] {
        Bytes b(30, 0);
        b[0] = 0xab;
        b[1] = 0xcd;
        return b;
    }();
    // The address list is one array of four entries in the order relay, IPv4, IPv6, custom,
    // whatever order they were inserted in. Each entry is a map of one pair whose key names its
    // kind. Numbers take their shortest form: the timestamp 1000 is 1903e8 and the port 4433 is
    // 191151.
    const Bytes expected = hex_bytes({"a2",
                                      text("timestamp"),
                                      "82",
                                      "1903e8",
                                      "02",
                                      text("addresses"),
                                      "81",
                                      "a1",
                                      text("Quic"),
                                      "a2",
                                      text("id"),
                                      integers(key_bytes),
                                      text("addrs"),
                                      "84",
                                      "a1",
                                      text("Relay"),
                                      text("https://relay.example/"),
                                      "a1",
                                      text("Ip"),
                                      "a1",
                                      text("V4"),
                                      "82",
                                      integers(v4_bytes),
                                      "191151",
                                      "a1",
                                      text("Ip"),
                                      "a1",
                                      text("V6"),
                                      "82",
                                      integers(v6_bytes),
                                      "09",
                                      "a1",
                                      text("Custom"),
                                      "a2",
                                      text("id"),
                                      "07",
                                      text("data"),
                                      "a1",
                                      text("Inline"),
                                      "a2",
                                      text("size"),
                                      "02",
                                      text("data"),
                                      integers(inline_bytes)});
    EXPECT_EQ(*info.to_signed_bytes(), expected);
    // The tagged form wraps the very same bytes in a map of one pair, so the bytes for signing can
    // be compared with both.
    EXPECT_EQ(encode(TransportInfo(info)),
              hex_bytes({"a1", text("Trusted"), platform::to_hex(expected)}));

    auto decoded = decode<UnsignedTransportInfo>(expected);
    ASSERT_TRUE(decoded) << decoded.error().message();
    // The scope id takes part in comparing IPv6 addresses, so the original would not equal the
    // decoded value. Elements of a set cannot be changed in place, hence the erase and the insert.
    auto unscoped = info;
    auto& ips = unscoped.addresses[0].endpoint.ip_addresses;
    ips.erase(ips.find({v6, 9}));
    ips.insert({boost::asio::ip::make_address_v6("fe80::1"), 9});
    EXPECT_EQ(*decoded, unscoped);
}

TEST(TransportForm, RefusesEntriesBeyondTheirBounds) {
    const std::string id = text("id") + integers(node_key.verifying_key().as_bytes());
    // Builds an endpoint whose id is valid and whose list holds one entry, so that a refusal can
    // come only from that entry.
    auto with_entry = [&](const std::string& entry) {
        return hex_bytes({"a2", id, text("addrs"), "81", entry});
    };
    // The size arrives as finished hex and count sets the real number of data bytes, which lets a
    // case break one of them while the other stays in range.
    auto inline_entry = [&](std::string size, std::size_t count) {
        return "a1" + text("Custom") + "a2" + text("id") + "01" + text("data") + "a1" +
               text("Inline") + "a2" + text("size") + size + text("data") +
               integers(Bytes(count, 1));
    };
    struct Case {
        std::string name;
        Bytes input;
        std::string message;
    };
    // Most values lie right next to a bound: 181f is 31 where 30 is the limit, data comes with 29
    // and 31 bytes, an id with 33, and 1a00010000 is 65536, the first number that no port can
    // hold. The id off the curve has the right length, so it gets past the length check and fails
    // as a key.
    const Case cases[] = {
        {"inline size past 30", with_entry(inline_entry("181f", 30)),
         "invalid value: integer `31`, expected a size of at most 30"},
        {"inline data of 31", with_entry(inline_entry("02", 31)),
         "invalid length 31, expected an array of length 30"},
        {"inline data of 29", with_entry(inline_entry("02", 29)),
         "invalid length 29, expected an array of length 30"},
        {"id of 33", hex_bytes({"a2", text("id"), integers(Bytes(33, 1)), text("addrs"), "80"}),
         "invalid length 33, expected an array of length 32"},
        {"id off the curve",
         hex_bytes({"a2", text("id"), integers([] {
                        Bytes b(32, 0);
                        b[0] = 2;
                        return b;
                    }()),
                    text("addrs"), "80"}),
         "invalid value: byte array, expected an Ed25519 public key"},
        {"relay that is no URL", with_entry("a1" + text("Relay") + text("no url")),
         "invalid value: string \"no url\", expected a URL: relative URL without a base"},
        {"port past 16 bits",
         with_entry("a1" + text("Ip") + "a1" + text("V4") + "82" + integers(Bytes(4, 1)) +
                    "1a00010000"),
         "invalid value: integer `65536`, expected u16"},
        {"no addrs", hex_bytes({"a1", id}), "missing field `addrs`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(decode<EndpointAddress>(c.input)), semantic + c.message) << c.name;
    }
}

TEST(TransportCheck, SignaturesCoverTheSetInAscendingOrderOnly) {
    auto endpoint = endpoint_of(node_key);
    endpoint.relay_urls = {"https://a.example/", "https://b.example/"};
    const UnsignedTransportInfo info{{5, 0}, {{endpoint}}};
    const TransportInfo signed_info = info.sign(node_key);
    EXPECT_TRUE(signed_info.verify(node_key.verifying_key()));
    EXPECT_EQ(error_of(signed_info.verify(other_key.verifying_key())),
              "missing or invalid signature");

    // Signed over the relays in descending order: after decoding, the set is ascending again.
    const std::string relays = "a1" + text("Relay") + text("https://b.example/") + "a1" +
                               text("Relay") + text("https://a.example/");
    // 820500 is the timestamp {5, 0}, the same as in info, so the order of the two relays is the
    // only difference from what info encodes to.
    const Bytes descending = hex_bytes(
        {"a2", text("timestamp"), "820500", text("addresses"), "81", "a1", text("Quic"), "a2",
         text("id"), integers(node_key.verifying_key().as_bytes()), text("addrs"), "82", relays});
    // The signature is valid for these exact bytes; what makes it fail below is that the set does
    // not keep the order.
    const auto signature = core::ed25519_sign(node_key, descending);
    const auto received = decode<UnsignedTransportInfo>(descending);
    ASSERT_TRUE(received);
    // Both orders decode to the same set, so nothing is left from which the signed order could be
    // rebuilt.
    EXPECT_EQ(*received, info);
    EXPECT_EQ(error_of(received->verify(signature, node_key.verifying_key())),
              "missing or invalid signature");
}

TEST(TransportCheck, ARelayUrlIsCheckedAsItsSignerWroteIt) {
    // Another writer signed a URL that parses but is not in its normalised form (no final slash).
    const Bytes signed_bytes =
        hex_bytes({"a2", text("timestamp"), "820500", text("addresses"), "81", "a1", text("Quic"),
                   "a2", text("id"), integers(node_key.verifying_key().as_bytes()), text("addrs"),
                   "81", "a1", text("Relay"), text("https://relay.example.org")});
    const auto signature = core::ed25519_sign(node_key, signed_bytes);
    const auto received = decode<UnsignedTransportInfo>(signed_bytes);
    ASSERT_TRUE(received) << received.error().message();
    // The URL is kept as the text that arrived. With a final slash added, its 25 bytes would
    // become 26, the encoding would change, and the signature would no longer match.
    EXPECT_EQ(received->addresses.front().endpoint.relay_urls,
              std::set<std::string>{"https://relay.example.org"});
    EXPECT_EQ(encode(*received), signed_bytes);
    EXPECT_TRUE(received->verify(signature, node_key.verifying_key()));
}

TEST(TransportCheck, TrustedAddressesMustNameTheNode) {
    // Converting unsigned information gives the Trusted form, which has no signature to check;
    // what is left to verify is whose addresses it lists.
    const TransportInfo own = UnsignedTransportInfo{{1, 0}, {{endpoint_of(node_key)}}};
    const TransportInfo foreign = UnsignedTransportInfo{{1, 0}, {{endpoint_of(other_key)}}};
    // With no addresses there is no id that could differ from the node's, so the empty list
    // passes.
    const TransportInfo empty = UnsignedTransportInfo{{1, 0}, {}};
    EXPECT_TRUE(own.verify(node_key.verifying_key()));
    EXPECT_TRUE(empty.verify(node_key.verifying_key()));
    EXPECT_EQ(error_of(foreign.verify(node_key.verifying_key())),
              "node id of given transport info does not match");
    // The timestamp prints as its two parts, 1 and 0, with a slash between them.
    EXPECT_EQ(own.to_string(), "[trusted] timestamp=1/0, addresses=[quic] {}");
    EXPECT_EQ(empty.to_string(), "[trusted] timestamp=1/0, addresses=[]");
}

TEST(Merge, OnlyStrictlyNewerInformationReplaces) {
    auto record = NodeInfo::new_node(node_key.verifying_key());
    // Signs with the record's own key, so in the calls below only the timestamp decides.
    auto stamped = [&](std::uint64_t micros, std::uint64_t counter) -> TransportInfo {
        return UnsignedTransportInfo{{micros, counter}, {{endpoint_of(node_key)}}}.sign(node_key);
    };
    // A fresh record has no transports, so the first valid information is taken. The value
    // returned tells whether the record changed.
    EXPECT_EQ(record.update_transports(stamped(10, 0)), true);
    // An equal timestamp does not replace, even though the content differs; the signed form stays,
    // as the next line checks.
    EXPECT_EQ(record.update_transports(UnsignedTransportInfo{{10, 0}, {}}), false);
    EXPECT_TRUE(std::holds_alternative<AuthenticatedTransportInfo>(*record.transports));
    // The first part of the timestamp is compared before the counter: {9, 9} is older than {10,
    // 0}, while {10, 1} below is newer.
    EXPECT_EQ(record.update_transports(stamped(9, 9)), false);
    EXPECT_EQ(record.update_transports(stamped(10, 1)), true);
    // Information without a signature replaces signed information when it is newer; the kind gives
    // no precedence.
    const TransportInfo trusted = UnsignedTransportInfo{{11, 0}, {{endpoint_of(node_key)}}};
    EXPECT_EQ(record.update_transports(trusted), true);
    EXPECT_EQ(*record.transports, trusted);
    // Newer than what the record holds, so the timestamp would let it in; the foreign id makes it
    // an error instead of a plain false, and the record keeps its old value.
    const TransportInfo foreign = UnsignedTransportInfo{{12, 0}, {{endpoint_of(other_key)}}};
    EXPECT_EQ(error_of(record.update_transports(foreign)),
              "node id of given transport info does not match");
    EXPECT_EQ(*record.transports, trusted);
    EXPECT_EQ(NodeInfo::decode(record.encode()), record);
}

} // namespace
} // namespace corvane::addrs
