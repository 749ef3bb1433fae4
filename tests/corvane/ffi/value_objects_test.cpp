/*
 * Converts hashes, ids, keys, signatures and relay URLs from bytes or text and back, without a
 * node or a store. A conversion returns either a shared object or an error, and outcome() turns
 * both into one string, so that a table can hold the exact message beside the input. The other
 * tests compare values after a round trip, where the bytes must be unchanged although the text may
 * be normalised.
 */
#include "corvane/ffi/hash.hpp"
#include "corvane/ffi/identifier.hpp"
#include "corvane/ffi/relay_url.hpp"
#include "corvane/ffi/signing_key.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace corvane_ffi {
namespace {

// Copies the characters as they are, without a terminating zero.
platform::Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

/// The display text of a failed conversion, or "made" when it succeeded.
template <typename T, typename E>
std::string outcome(const platform::Result<std::shared_ptr<T>, E>& made) {
    return made ? std::string("made") : made.error().display();
}

TEST(FacadeValues, ConversionsCheckLengthAndHexInThatOrder) {
    // One digit short of 32 bytes. The two strings below have 64 characters, 1 + 63 and 6 + 58, so
    // their length is right and the foreign character is the one fault: 'z' at position 0, 'g' at
    // position 5.
    const std::string digits_63(63, 'a');
    const std::string z_first = "z" + std::string(63, '0');
    const std::string g_inside = "00112g" + std::string(58, '0');
    // 32 bytes long, so it passes the length check and fails at the curve.
    platform::Bytes not_a_point(32, 0x00);
    not_a_point[0] = 0x02; // y = 2 has no x on the curve
    struct Case {
        std::string what;
        // Stored as a function, so that the conversion runs in the loop below, next to its
        // comparison. Some of them refer to the local inputs above and must not outlive this test.
        std::function<std::string()> convert;
        std::string shown;
    };
    // Hex is decoded before the length is judged: 63 digits are refused as an odd number, not as a
    // wrong length. Lengths in the messages count decoded bytes, so 66 digits read as 33 and 64
    // digits as 32, half of what a signature needs. A key off the curve is reported under
    // InvalidLength too, with a text of its own.
    const Case cases[] = {
        {"31 bytes for a hash", [] { return outcome(Hash::from_bytes(platform::Bytes(31))); },
         "ConversionError: InvalidLength: invalid bytes length of 31, expected 32 bytes"},
        {"empty hex for a hash", [] { return outcome(Hash::from_hex("")); },
         "ConversionError: InvalidLength: invalid bytes length of 0, expected 32 bytes"},
        {"63 digits for a topic", [&] { return outcome(Topic::from_hex(digits_63)); },
         "ConversionError: InvalidHexEncoding: invalid hex encoding in string: Odd number of "
         "digits"},
        {"a z first", [&] { return outcome(NetworkId::from_hex(z_first)); },
         "ConversionError: InvalidHexEncoding: invalid hex encoding in string: Invalid "
         "character 'z' at position 0"},
        {"a g inside", [&] { return outcome(SigningKey::from_hex(g_inside)); },
         "ConversionError: InvalidHexEncoding: invalid hex encoding in string: Invalid "
         "character 'g' at position 5"},
        {"66 digits for a topic", [] { return outcome(Topic::from_hex(std::string(66, '1'))); },
         "ConversionError: InvalidLength: invalid bytes length of 33, expected 32 bytes"},
        {"64 digits for a signature",
         [] { return outcome(Signature::from_hex(std::string(64, '1'))); },
         "ConversionError: InvalidLength: invalid bytes length of 32, expected 64 bytes"},
        {"31 bytes for a key",
         [] { return outcome(VerifyingKey::from_bytes(platform::Bytes(31))); },
         "ConversionError: InvalidLength: invalid bytes length of 31, expected 32 bytes"},
        {"a key off the curve", [&] { return outcome(VerifyingKey::from_bytes(not_a_point)); },
         "ConversionError: InvalidLength: invalid signature: the bytes are not a point of the "
         "Ed25519 curve"},
        {"upper-case digits", [] { return outcome(Hash::from_hex(std::string(64, 'F'))); }, "made"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.convert(), c.shown) << c.what;
}

TEST(FacadeValues, ValuesComeBackAsTheyWentIn) {
    // A fixed digest pins the hash function itself; the round trips below would still pass with a
    // different one.
    EXPECT_EQ(Hash::digest({})->to_hex(),
              "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    // Upper-case digits are read, but lower-case ones are written.
    EXPECT_EQ((*Hash::from_hex(std::string(64, 'A')))->to_hex(), std::string(64, 'a'));

    const auto hash = Hash::digest(bytes_of("topic"));
    // The hash's bytes become the id unchanged, without being hashed again, so a topic and a
    // network id made from one hash have equal bytes.
    EXPECT_EQ(Topic::from_hash(*hash)->to_bytes(), hash->to_bytes());
    EXPECT_EQ(NetworkId::from_hash(*hash)->to_bytes(), hash->to_bytes());
    EXPECT_NE(Topic::random()->to_bytes(), Topic::random()->to_bytes());

    const auto key = SigningKey::generate();
    const auto copy = *SigningKey::from_bytes(key->to_bytes());
    EXPECT_EQ(copy->to_hex(), key->to_hex());
    EXPECT_EQ(copy->verifying_key()->to_bytes(), key->verifying_key()->to_bytes());
    const auto signature = key->sign(bytes_of("board"));
    // Ed25519 signatures are deterministic: the same key and message give the same bytes, so the
    // two can be compared directly.
    EXPECT_EQ(copy->sign(bytes_of("board"))->to_bytes(), signature->to_bytes());
    EXPECT_EQ((*Signature::from_hex(signature->to_hex()))->to_bytes(), signature->to_bytes());
    EXPECT_EQ((*Signature::from_bytes(signature->to_bytes()))->to_hex(), signature->to_hex());
    EXPECT_EQ((*VerifyingKey::from_hex(key->verifying_key()->to_hex()))->to_bytes(),
              key->verifying_key()->to_bytes());
}

TEST(FacadeValues, AKeyVerifiesItsOwnSignaturesOfTheSameBytesOnly) {
    const auto key = SigningKey::generate();
    const auto signature = key->sign(bytes_of("board"));
    EXPECT_TRUE(key->verifying_key()->verify(bytes_of("board"), *signature));
    // One byte more in the message is enough to fail, and so is another key on the next line.
    EXPECT_FALSE(key->verifying_key()->verify(bytes_of("boards"), *signature));
    EXPECT_FALSE(SigningKey::generate()->verifying_key()->verify(bytes_of("board"), *signature));
}

TEST(FacadeValues, RelayUrlsAreParsedAndNormalisedAsTheUrlStandardSays) {
    // Without a scheme the text can only be a relative URL, which has no base here.
    EXPECT_EQ(outcome(RelayUrl::from_str("relay.example.com")),
              "RelayUrlParseError: Invalid: invalid relay URL: relative URL without a base");
    // Ports are 16-bit, so 99999 is above the limit of 65535.
    EXPECT_EQ(outcome(RelayUrl::from_str("https://relay.example:99999/")),
              "RelayUrlParseError: Invalid: invalid relay URL: invalid port number");
    // Scheme and host become lower case, and the empty path becomes "/".
    EXPECT_EQ((*RelayUrl::from_str("HTTPS://Relay.EXAMPLE"))->to_str(), "https://relay.example/");
}

} // namespace
} // namespace corvane_ffi
