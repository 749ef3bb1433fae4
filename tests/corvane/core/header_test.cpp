/*
 * Pins down the CBOR form of an operation's header, what its signature and hash cover, and the
 * exact error for each way a header can be malformed. Two sample headers, a minimal one and one
 * with every optional part, stand next to their bytes worked out by hand, and the tests compare
 * them in both directions. The signing tests start from the minimal header, whose author matches
 * the seed, and the malformed cases change its parts one at a time.
 */
#include "corvane/core/header.hpp"
#include "corvane/core/operation.hpp"
#include "support/hex_bytes.hpp"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using platform::Bytes;
using test_support::hex_bytes;

// The author is the key of RFC 8032's first test vector.
const std::string seed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
// The public key that belongs to seed. The two have to change together, because headers carrying
// this key are signed with the seed and then verified.
const std::string key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// Two hex digits make a byte: 64 bytes for the signature, 32 for each of the ids and hashes below.
const std::string signature(128, '2');
const std::string log_id(64, '1');
const std::string payload_hash(64, '3');
const std::string backlink(64, '4');

// Map keys, spelled out: text heads and their UTF-8 bytes.
const std::string log_id_key = "66"
                               "6c6f675f6964";
const std::string version_key = "67"
                                "76657273696f6e";
const std::string prune_flag_key = "6a"
                                   "7072756e655f666c6167";
// a2 opens a map of two entries. A prune flag that is not set has no entry at all.
const std::string extensions = "a2" + log_id_key + "5820" + log_id + version_key + "01";

// Dereferences without a check, so it is meant only for the well-formed constants above.
template <typename T> T parsed(std::string_view text) {
    return *T::from_str(text);
}

// version 1, no payload, timestamp 1000, the first operation of its log.
Header first_header() {
    // A payload size of 0 goes with no payload hash, and sequence number 0 with no backlink.
    return Header{1,
                  parsed<VerifyingKey>(key),
                  parsed<Signature>(signature),
                  0,
                  std::nullopt,
                  1000,
                  0,
                  std::nullopt,
                  Extensions{false, parsed<LogId>(log_id), 1}};
}

// A payload of 5 bytes, the fourth operation of its log, asking to prune.
Header pruning_header() {
    return Header{1, parsed<VerifyingKey>(key),  parsed<Signature>(signature),
                  5, parsed<Hash>(payload_hash), 1000,
                  3, parsed<Hash>(backlink),     Extensions{true, parsed<LogId>(log_id), 1}};
}

// 87 is an array of seven: version, key, signature, payload size, timestamp, sequence number,
// extensions. The absent hash and backlink are left out rather than written as null, so a reader
// learns from the size and the sequence number whether to expect them.
const Bytes first_bytes =
    hex_bytes({"87", "01", "5820", key, "5840", signature, "00", "1903e8", "00", extensions});
// The same header without its signature: one element fewer, so the head is 86 too.
const Bytes first_signed_bytes =
    hex_bytes({"86", "01", "5820", key, "00", "1903e8", "00", extensions});
// With payload hash and backlink there are nine elements, and the prune flag, f5 for true, comes
// first in a map of three.
const Bytes pruning_bytes =
    hex_bytes({"89",           "01",         "5820",     key,    "5840", signature,   "05",
               "5820",         payload_hash, "1903e8",   "03",   "5820", backlink,    "a3",
               prune_flag_key, "f5",         log_id_key, "5820", log_id, version_key, "01"});

TEST(Header, EncodesAsWorkedOutByHand) {
    EXPECT_EQ(first_header().to_bytes(), first_bytes);
    EXPECT_EQ(first_header().signed_bytes(), first_signed_bytes);
    EXPECT_EQ(pruning_header().to_bytes(), pruning_bytes);
    EXPECT_EQ(Header::deserialize(first_bytes), first_header());
    EXPECT_EQ(Header::deserialize(pruning_bytes), pruning_header());
}

TEST(Header, SignatureCoversTheEncodingWithoutIt) {
    const auto author = *SigningKey::from_slice(hex_bytes({seed}));
    Header header = first_header();
    // Clears the placeholder, so that the signature found afterwards can only come from sign.
    header.signature.reset();
    header.sign(author);
    ASSERT_TRUE(header.signature);
    // Checks against the bytes written by hand and not against signed_bytes(), so an error shared
    // by signing and verifying would still show.
    EXPECT_TRUE(ed25519_verify(author.verifying_key(), first_signed_bytes, *header.signature));
    EXPECT_TRUE(header.verify_signature());
    // The hash covers the full encoding, signature included, unlike the signature itself.
    EXPECT_EQ(header.compute_hash(), Hash::digest(header.to_bytes()));

    // The copy keeps the old signature while its timestamp moves on, so both the signature and the
    // hash have to stop matching.
    Header altered = header;
    altered.timestamp += 1;
    EXPECT_FALSE(altered.verify_signature());
    EXPECT_NE(altered.compute_hash(), header.compute_hash());
    EXPECT_FALSE(first_header().verify_signature()); // a signature of twos signs nothing

    const Operation operation{header.compute_hash(), header, std::nullopt};
    EXPECT_EQ(Header::deserialize(header.to_bytes())->compute_hash(), operation.hash);
}

TEST(Header, UnknownExtensionsAreDroppedSoTheyAreNeverSigned) {
    const auto author = *SigningKey::from_slice(hex_bytes({seed}));
    // The author signs bytes that carry an extra extension "author": 1.
    const std::string extra_extensions = "a3" + log_id_key + "5820" + log_id + version_key + "01" +
                                         "66"
                                         "617574686f72"
                                         "01";
    const Bytes signed_with_extra =
        hex_bytes({"86", "01", "5820", key, "00", "1903e8", "00", extra_extensions});
    // Valid for the bytes with the extra entry; it fails below only because decoding drops that
    // entry and the header is encoded again without it.
    const auto extra_signature = ed25519_sign(author, signed_with_extra);
    const Bytes received = hex_bytes({"87", "01", "5820", key, "5840", extra_signature.to_hex(),
                                      "00", "1903e8", "00", extra_extensions});
    const auto decoded = Header::deserialize(received);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded->signed_bytes(), first_signed_bytes);
    EXPECT_FALSE(decoded->verify_signature());

    // A false prune flag reads as an absent one and is not written again.
    const Bytes explicit_false =
        hex_bytes({"87", "01", "5820", key, "5840", signature, "00", "1903e8", "00", "a3",
                   prune_flag_key, "f4", log_id_key, "5820", log_id, version_key, "01"});
    // Equal to the header without a flag, although the input had three entries; written again it
    // has two, so the bytes differ from those received.
    EXPECT_EQ(Header::deserialize(explicit_false), first_header());
    EXPECT_EQ(Header::deserialize(explicit_false)->to_bytes(), first_bytes);
}

TEST(Header, MalformedHeadersFailWithTheirTexts) {
    // Ends before the position, because one case below reports an offset and the others None.
    const std::string semantic = "an error occurred while processing a parsed value at position ";
    // The first three elements without the array head, so each case can state its own element
    // count.
    const std::string head = "01"
                             "5820" +
                             key + "5840" + signature;
    struct Case {
        std::string name;
        Bytes input;
        std::string message;
    };
    // After head, a size of 05 calls for a payload hash and 00 leads straight to the timestamp;
    // likewise sequence number 03 calls for a backlink and 00 does not. With both at zero a header
    // is full at seven elements, so the eighth is the excess one. The byte string 43010203 is read
    // as a list of its bytes: 1 passes as the version, and 2 stands where the key belongs. In the
    // reserved head, 1c is the byte at offset 2.
    const Case cases[] = {
        {"not an array", hex_bytes({"05"}),
         semantic + "None: invalid type: integer `5`, expected array"},
        {"empty", hex_bytes({"80"}), semantic + "None: version missing"},
        {"no key", hex_bytes({"8101"}), semantic + "None: public key missing"},
        {"no signature", hex_bytes({"82", "01", "5820", key}),
         semantic + "None: signature missing"},
        {"no size", hex_bytes({"83", head}), semantic + "None: payload size missing"},
        {"no payload hash", hex_bytes({"84", head, "05"}), semantic + "None: payload hash missing"},
        {"timestamp read as the payload hash",
         hex_bytes({"87", head, "05", "1903e8", "00", extensions}),
         semantic + "None: invalid type: integer `1000`, expected byte buffer"},
        {"no timestamp", hex_bytes({"84", head, "00"}), semantic + "None: timestamp missing"},
        {"no seq_num", hex_bytes({"85", head, "00", "01"}),
         semantic + "None: sequence number missing"},
        {"no backlink", hex_bytes({"86", head, "00", "01", "03"}),
         semantic + "None: backlink missing"},
        {"no extensions", hex_bytes({"86", head, "00", "01", "00"}),
         semantic + "None: extensions missing"},
        {"extensions no map", hex_bytes({"87", head, "00", "01", "00", "07"}),
         semantic + "None: invalid type: integer `7`, expected map"},
        {"no log_id", hex_bytes({"87", head, "00", "01", "00", "a1", version_key, "01"}),
         semantic + "None: missing field `log_id`"},
        {"no version", hex_bytes({"87", head, "00", "01", "00", "a1", log_id_key, "5820", log_id}),
         semantic + "None: missing field `version`"},
        {"version twice",
         hex_bytes({"87", head, "00", "01", "00", "a3", log_id_key, "5820", log_id, version_key,
                    "01", version_key, "02"}),
         semantic + "None: duplicate field `version`"},
        {"integer key", hex_bytes({"87", head, "00", "01", "00", "a1", "01", "01"}),
         semantic + "None: invalid type: integer `1`, expected str or bytes"},
        {"tenth element", hex_bytes({"88", head, "00", "01", "00", extensions, "00"}),
         semantic + "None: unexpected excessive fields in header"},
        {"negative version", hex_bytes({"81", "20"}),
         semantic + "Some(1): unexpected negative integer"},
        {"short key", hex_bytes({"82", "01", "581f", key.substr(2)}),
         semantic + "None: invalid bytes length of 31, expected 32 bytes"},
        {"short log id",
         hex_bytes({"87", head, "00", "01", "00", "a2", log_id_key, "581f", log_id.substr(2),
                    version_key, "01"}),
         semantic + "None: invalid bytes length of 31, expected 32 bytes"},
        {"key off the curve", hex_bytes({"82", "01", "5820", "02", std::string(62, '0')}),
         semantic + "None: invalid signature: the bytes are not a point of the Ed25519 curve"},
        {"byte string", hex_bytes({"43", "01", "02", "03"}),
         semantic + "None: invalid type: integer `2`, expected byte buffer"},
        {"truncated", Bytes(first_bytes.begin(), first_bytes.end() - 1),
         "an error occurred while reading bytes: unexpected end of input"},
        {"reserved head", hex_bytes({"82", "01", "1c"}),
         "an error occurred while parsing bytes at position 2"},
    };
    for (const auto& c : cases) {
        const auto decoded = Header::deserialize(c.input);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error().message(), c.message) << c.name;
    }
}

TEST(Header, DeepUnknownExtensionStopsAtTheNestingLimit) {
    auto with_unknown_value = [&](std::size_t depth) {
        // 6178 is the one-letter key "x", the third entry of the map, and its value is added
        // below.
        Bytes input = hex_bytes({"87", "01", "5820", key, "5840", signature, "00", "1903e8", "00",
                                 "a3", log_id_key, "5820", log_id, version_key, "01", "6178"});
        // Each 81 opens an array of one element, so depth of them nest that many levels around the
        // final 0.
        input.insert(input.end(), depth, 0x81);
        input.push_back(0x00);
        return input;
    };
    // The header and its map take two levels, so 254 more fit.
    EXPECT_TRUE(Header::deserialize(with_unknown_value(254)));
    // 2 + 255 = 257 levels, one more than the 256 that just passed. The limit counts even though
    // the value belongs to an unknown key and would be dropped.
    const auto deep = Header::deserialize(with_unknown_value(255));
    ASSERT_FALSE(deep);
    EXPECT_TRUE(deep.error().is<platform::cbor::decode_error::RecursionLimitExceeded>());
}

} // namespace
} // namespace corvane::core
