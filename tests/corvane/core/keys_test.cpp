/*
 * Checks how keys, hashes and signatures pass between hex text, raw bytes and CBOR, and that
 * signing and verifying agree. Malformed inputs are matched to their exact error texts, which pins
 * the order of the checks as well as their wording. The two hex constants are shared by the tests:
 * both hold 32 bytes, but only one of them is a curve point, so the same input can be a good hash
 * and a bad key.
 */
#include "corvane/core/hash.hpp"
#include "corvane/core/identifier.hpp"
#include "corvane/core/signing_key.hpp"
#include "platform/cbor/codec.hpp"
#include "support/hex_bytes.hpp"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using test_support::hex_bytes;

const std::string on_curve = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// The encoding is little-endian, so a first byte of 02 followed by 31 zero bytes reads as y = 2.
const std::string off_curve = "02" + std::string(62, '0'); // y = 2 has no x on the curve

// Folds success and failure into one string, so a table row needs one expected value per type.
template <typename T> std::string parse_text(std::string_view text) {
    const auto parsed = T::from_str(text);
    return parsed ? parsed->to_hex() : parsed.error().message();
}

TEST(TextForms, ParseHexThenLengthThenCurve) {
    struct Case {
        std::string text;
        std::string as_hash;
        std::string as_key;
    };
    const std::string upper = "D75A980182B10AB7D54BFED3C964073A0EE172F3DAA62325AF021A68F707511A";
    const std::string curve_error =
        "invalid signature: the bytes are not a point of the Ed25519 curve";
    // "abc" is both odd and too short, and the hex error wins. Dropping one digit leaves 63, an
    // odd count, while dropping two leaves 62, which decode to 31 bytes and reach the length
    // check. The upper-case row comes back in lower case.
    const Case cases[] = {
        {upper, on_curve, on_curve},
        {off_curve, off_curve, curve_error},
        {"abc", "invalid hex encoding in hash string", "invalid hex encoding in string"},
        {on_curve.substr(1), "invalid hex encoding in hash string",
         "invalid hex encoding in string"},
        {on_curve.substr(2), "invalid hash length 31 bytes, expected 32 bytes",
         "invalid bytes length of 31, expected 32 bytes"},
        {on_curve + "00", "invalid hash length 33 bytes, expected 32 bytes",
         "invalid bytes length of 33, expected 32 bytes"},
        {"zz" + on_curve.substr(2), "invalid hex encoding in hash string",
         "invalid hex encoding in string"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_text<Hash>(c.text), c.as_hash) << c.text;
        EXPECT_EQ(parse_text<VerifyingKey>(c.text), c.as_key) << c.text;
    }
    EXPECT_EQ(parse_text<Signature>(on_curve), "invalid bytes length of 32, expected 64 bytes");
    // Parsing a signature checks hex and length only: the same 32 bytes twice make 64 and are
    // accepted, though nobody signed anything with them.
    EXPECT_EQ(parse_text<Signature>(on_curve + on_curve), on_curve + on_curve);
    EXPECT_EQ(parse_text<LogId>("0g"), "invalid hex encoding in string");
}

TEST(Keys, SigningKeyDerivesItsVerifyingKeyAndSigns) {
    const auto seed =
        hex_bytes({"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"});
    const auto key = SigningKey::from_slice(seed);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->verifying_key().to_hex(), on_curve);
    EXPECT_EQ(SigningKey::from_slice(hex_bytes({"00"})).error().message(),
              "invalid bytes length of 1, expected 32 bytes");
    const auto seed_back = key->to_bytes();
    // std::equal takes its length from the seed, so all 32 bytes are compared.
    EXPECT_TRUE(std::equal(seed.begin(), seed.end(), seed_back.data()));

    const auto message = platform::as_bytes("a board of one's own");
    const auto signature = ed25519_sign(*key, message);
    EXPECT_TRUE(ed25519_verify(key->verifying_key(), message, signature));
    const auto other = SigningKey::new_random();
    EXPECT_NE(other.verifying_key(), key->verifying_key());
    // The message and signature are unchanged here, so the refusal comes from the key alone.
    EXPECT_FALSE(ed25519_verify(other.verifying_key(), message, signature));
}

TEST(Keys, VerifyingKeysOrderAsTheirBytes) {
    const auto low = VerifyingKey::from_str(std::string(64, '0')); // y = 0 is a point
    const auto high = VerifyingKey::from_str(on_curve);
    ASSERT_TRUE(low && high);
    // The first bytes, 00 and d7, already decide the order.
    EXPECT_LT(*low, *high);
    EXPECT_EQ(high->debug(), "VerifyingKey(" + on_curve + ")");
    EXPECT_EQ(fmt::format("{}", *high), on_curve);
}

TEST(CborForms, AcceptEveryByteBufferFormAndCheckTheLength) {
    const auto signature_bytes = hex_bytes({on_curve, on_curve});
    platform::Bytes as_integers;
    platform::cbor::Writer writer(as_integers);
    // Encodes the signature as a CBOR array of 64 integers instead of a byte string; the reader
    // has to accept both.
    writer.begin_array(64);
    for (const auto byte : signature_bytes)
        writer.write_unsigned(byte);
    platform::cbor::Reader integers_reader(as_integers);
    const auto from_integers = platform::cbor::read<Signature>(integers_reader);
    ASSERT_TRUE(from_integers);
    EXPECT_EQ(from_integers->to_hex(), on_curve + on_curve);

    // 58 1f opens a byte string of 31 bytes, matching what is left after two hex digits are cut.
    const auto short_hash_input = hex_bytes({"581f", on_curve.substr(2)});

    platform::cbor::Reader short_hash(short_hash_input);
    EXPECT_EQ(platform::cbor::read<Hash>(short_hash).error().message(),
              "an error occurred while processing a parsed value at position None: "
              "invalid hash length 31 bytes, expected 32 bytes");

    // 58 20 announces 32 bytes, so the length passes and the curve check is what fails.
    const auto not_a_point_input = hex_bytes({"5820", off_curve});

    platform::cbor::Reader not_a_point(not_a_point_input);
    EXPECT_EQ(platform::cbor::read<VerifyingKey>(not_a_point).error().message(),
              "an error occurred while processing a parsed value at position None: "
              "invalid signature: the bytes are not a point of the Ed25519 curve");

    platform::Bytes written;
    platform::cbor::Writer out(written);
    platform::cbor::write(out, *from_integers);
    // Writing uses the byte string form, 58 40 for 64 bytes, even though this value was read from
    // an array.
    EXPECT_EQ(written, hex_bytes({"5840", on_curve, on_curve}));
}

} // namespace
} // namespace corvane::core
