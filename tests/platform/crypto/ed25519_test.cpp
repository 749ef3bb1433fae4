#include "platform/base/hex.hpp"
#include "platform/crypto/ed25519.hpp"
#include "support/hex_bytes.hpp"

#include <gtest/gtest.h>

namespace platform::crypto {
namespace {

using test_support::hex_bytes;

template <std::size_t N> ByteArray<N> array_of(const Bytes& bytes) {
    ByteArray<N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

// The first test vector of RFC 8032: an empty message.
const auto rfc_seed =
    hex_bytes({"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"});
const auto rfc_public =
    hex_bytes({"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"});
const auto rfc_signature =
    hex_bytes({"e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155",
               "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"});

TEST(Ed25519, SignsAsTheStandardsVectorSays) {
    const auto pair = Ed25519KeyPair::from_seed(SecretArray<32>(array_of<32>(rfc_seed)));
    EXPECT_EQ(to_hex(pair.public_key()), to_hex(rfc_public));
    EXPECT_EQ(to_hex(pair.sign({})), to_hex(rfc_signature));
    EXPECT_TRUE(ed25519_verify(pair.public_key(), {}, array_of<64>(rfc_signature)));
}

TEST(Ed25519, StrictVerificationRefusesWhatThePlainEquationAccepts) {
    const auto key = array_of<32>(rfc_public);
    const auto good = array_of<64>(rfc_signature);

    // S + L has the same residue as S but is not canonical.
    auto malleable = good;
    const auto order =
        hex_bytes({"edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010"});
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const unsigned sum = malleable[32 + i] + order[i] + carry;
        malleable[32 + i] = static_cast<Byte>(sum);
        carry = sum >> 8;
    }
    EXPECT_FALSE(ed25519_verify(key, {}, malleable));

    // With the identity point as the key, R = 1·B and S = 1 satisfy S·B = R + k·A for every
    // message: a forgery the small-order check exists to refuse.
    const auto identity = array_of<32>(hex_bytes({"01", std::string(62, '0')}));
    const auto forged =
        array_of<64>(hex_bytes({"5866666666666666666666666666666666666666666666666666666666666666",
                                "01", std::string(62, '0')}));
    const Bytes message{1, 2, 3};
    EXPECT_FALSE(ed25519_verify(identity, message, forged));

    auto altered = rfc_signature;
    altered[0] ^= 1;
    EXPECT_FALSE(ed25519_verify(key, {}, array_of<64>(altered)));
    EXPECT_FALSE(ed25519_verify(key, Bytes{0}, good));
}

TEST(Ed25519, CurvePointCheckKeepsSmallOrderPoints) {
    EXPECT_TRUE(ed25519_is_curve_point(array_of<32>(rfc_public)));
    // y = 1 is the identity, of small order but a point; y = 2 has no x on the curve.
    EXPECT_TRUE(ed25519_is_curve_point(array_of<32>(hex_bytes({"01", std::string(62, '0')}))));
    EXPECT_FALSE(ed25519_is_curve_point(array_of<32>(hex_bytes({"02", std::string(62, '0')}))));
}

} // namespace
} // namespace platform::crypto
