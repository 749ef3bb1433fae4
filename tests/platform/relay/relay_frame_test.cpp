/*
 * Checks the byte form of relay frames without any connection: decoding and encoding back, the
 * error for each kind of malformed input, and the exact bytes a key proof signs. The decoding
 * tests walk tables of cases and afterwards pick single rows by index, so inserting or reordering
 * rows means adjusting those indexes.
 */
#include "platform/base/hex.hpp"
#include "platform/relay/relay_frame.hpp"
#include "platform/relay/test_values.hpp"

#include <gtest/gtest.h>

namespace platform::relay {
namespace {

using testing::concat;
using testing::filled;
using testing::key_bytes;

TEST(RelayFrame, DecodesEachFrameAndEncodesItBackToTheSameBytes) {
    const auto key = testing::key_pair(1).public_key();
    struct Case {
        Bytes bytes;
        // Position of the alternative in the RelayFrame variant, one less than the type byte: 0x04
        // gives 3.
        std::size_t type_index;
    };
    // The two 0x04 rows are the limits of a datagram's size, one byte and max_datagram_size.
    const Case cases[] = {
        {concat({{0x01}, filled(32, 0xab)}), 0},
        {concat({{0x02}, key_bytes(key), filled(64, 0xcd)}), 1},
        {{0x03}, 2},
        {concat({{0x04}, key_bytes(key), {0x7f}}), 3},
        {concat({{0x04}, key_bytes(key), filled(max_datagram_size, 0x11)}), 3},
        {concat({{0x05}, key_bytes(key), {'h', 'i'}}), 4},
    };
    for (const auto& c : cases) {
        const auto frame = decode_frame(c.bytes);
        ASSERT_TRUE(frame.has_value()) << frame.error().debug();
        EXPECT_EQ(frame->index(), c.type_index);
        EXPECT_EQ(encode_frame(*frame), c.bytes);
    }
    // The round trip would also pass if decoder and encoder shared a mistake about the layout, so
    // one frame has its fields checked directly.
    const auto datagram = std::get<SendDatagram>(*decode_frame(cases[3].bytes));
    EXPECT_EQ(datagram.destination, key);
    EXPECT_EQ(datagram.datagram, Bytes{0x7f});
}

TEST(RelayFrame, RefusesMalformedBytesWithTheReason) {
    const auto key = testing::key_pair(1).public_key();
    const Bytes good_key = testing::key_bytes(key);
    // It has the length of a real key, so it gets past the length checks and fails only as a
    // point.
    const Bytes no_point = testing::key_bytes(testing::not_a_curve_point());
    struct Case {
        Bytes bytes;
        std::string_view error;
    };
    // Fixed-length frames are tried one byte short and one byte long: the 32 bytes after 0x01
    // become 31 and 33, the 64 after a key become 63 and 65.
    const Case cases[] = {
        {{}, "Empty"},
        {{0x00}, "UnknownType"},
        {{0x06, 0x00}, "UnknownType"},
        {{0xff}, "UnknownType"},
        {concat({{0x01}, filled(31, 0)}), "WrongLength"},
        {concat({{0x01}, filled(33, 0)}), "WrongLength"},
        {concat({{0x02}, good_key, filled(63, 0)}), "WrongLength"},
        {concat({{0x02}, good_key, filled(65, 0)}), "WrongLength"},
        {{0x03, 0x00}, "WrongLength"},
        {concat({{0x04}, good_key}), "TooShort"},
        {{0x05, 0x01}, "TooShort"},
        {concat({{0x04}, good_key, filled(max_datagram_size + 1, 0)}), "DatagramSize"},
        {concat({{0x05}, good_key, filled(max_datagram_size + 1, 0)}), "DatagramSize"},
        {concat({{0x02}, no_point, filled(64, 0)}), "NotCurvePoint"},
    };
    for (const auto& c : cases) {
        const auto frame = decode_frame(c.bytes);
        ASSERT_FALSE(frame.has_value()) << to_hex(c.bytes);
        EXPECT_EQ(frame.error().name(), c.error) << to_hex(c.bytes);
    }
    // Row 9 is a type byte and a 32-byte key, 33 bytes in all; a datagram needs at least one byte,
    // hence 34.
    EXPECT_EQ(decode_frame(cases[9].bytes).error().message(),
              "relay frame of type 4 has 33 bytes, at least 34 needed");
}

TEST(RelayFrame, AProofSignsTheDomainTextAZeroByteAndTheNonce) {
    const auto key = testing::key_pair(2);
    Nonce nonce;
    nonce.fill(0x5a);
    const auto proof = make_proof(key, nonce);
    EXPECT_EQ(proof.key, key.public_key());
    // Put together by hand, so that a change made alike in signing and checking still fails here.
    const Bytes signed_bytes = concat(
        {testing::text_bytes("corvane relay proof v1"), {0x00}, Bytes(nonce.begin(), nonce.end())});
    EXPECT_TRUE(crypto::ed25519_verify(key.public_key(), signed_bytes, proof.signature));
    EXPECT_TRUE(proof_is_valid(proof, nonce));

    Nonce other = nonce;
    other[31] ^= 1;
    EXPECT_FALSE(proof_is_valid(proof, other)) << "a proof for another challenge";
    // Signature and nonce stay genuine; only the key it claims is changed.
    auto borrowed = proof;
    borrowed.key = testing::key_pair(3).public_key();
    EXPECT_FALSE(proof_is_valid(borrowed, nonce)) << "a proof made with another key";
}

} // namespace
} // namespace platform::relay
