/*
 * Pins the CBOR form of the sync and handshake messages with hand-written hex: the exact bytes
 * written, the further forms accepted on reading, and the full error texts for malformed input.
 * Small helpers wrap the codec and spell out CBOR items, so that a table row holds just the bytes
 * that matter and the expected result. The order of "type" and "value" runs through the tests as a
 * theme, because keys and topics are read in another form when the value comes first.
 */
#include "corvane/core/signing_key.hpp"
#include "corvane/sync/protocols/cbor_frame_codec.hpp"
#include "corvane/sync/protocols/topic_handshake_message.hpp"
#include "corvane/sync/protocols/topic_log_sync_message.hpp"
#include "platform/base/hex.hpp"
#include "support/hex_bytes.hpp"

#include <gtest/gtest.h>

namespace corvane::sync {
namespace {

using platform::Bytes;
using test_support::hex_bytes;
namespace lsm = log_sync_message;
namespace tlm = topic_log_sync_message;

// `M` is deduced from the argument and selects the codec, so callers wrap an alternative in its
// variant first, as in `TopicLogSyncMessage{tlm::Close{}}`.
template <typename M> Bytes encode(const M& message) {
    Bytes out;
    CborFrameCodec<M>::encode(message, out);
    return out;
}

// Input that reads without an error gives "decoded", so a wrongly accepted message fails the
// comparison of texts instead of touching an error that isn't there.
template <typename M> std::string decode_failure(const Bytes& bytes) {
    auto decoded = CborFrameCodec<M>::decode(bytes);
    return decoded ? std::string("decoded") : decoded.error().debug();
}

// The fill byte is only the seed. The key is derived from it, so `key_of(1)` need not sort before
// `key_of(2)`.
core::VerifyingKey key_of(std::uint8_t fill) {
    platform::ByteArray<32> seed;
    seed.fill(fill);
    return core::SigningKey::from_seed(seed).verifying_key();
}

// Here the fill byte makes up the id itself, so ids sort by their fill.
core::LogId log_of(std::uint8_t fill) {
    platform::ByteArray<32> bytes;
    bytes.fill(fill);
    return core::LogId(bytes);
}

TEST(SyncMessagesTest, WritesTheWireFormByteForByte) {
    // "type", "value", "Sync", "Done", "Close" as CBOR text strings.
    const char* type = "6474797065";
    const char* value = "6576616c7565";
    // `a2` opens a map of two entries and `64` a text of four bytes. The sizes add up to the 28
    // checked below: 1 + 5 + 5 + 6 for the outer map up to its value, then 1 + 5 + 5 for the inner
    // one.
    EXPECT_EQ(encode(TopicLogSyncMessage{tlm::Sync{lsm::Done{}}}),
              hex_bytes({"a2", type, "6453796e63", value, "a1", type, "64446f6e65"}));
    EXPECT_EQ(encode(TopicLogSyncMessage{tlm::Sync{lsm::Done{}}}).size(), 28u);
    EXPECT_EQ(encode(TopicLogSyncMessage{tlm::Close{}}), hex_bytes({"a1", type, "65436c6f7365"}));
    // Small numbers sit in the head byte, so 5 is `05`; 300 is 0x012c and needs the two-byte form
    // `19 012c`.
    EXPECT_EQ(encode(TopicLogSyncMessage{tlm::Sync{lsm::PreSync{5, 300}}}),
              hex_bytes({"a2", type, "6453796e63", value, "a2", type, "6750726553796e63", value,
                         "a2", "70746f74616c5f6f7065726174696f6e73", "05",
                         "6b746f74616c5f6279746573", "19012c"}));
    // The header goes out as an array of integers, not as a byte string: `82` for two items, `01`,
    // then `18ff`, since values above 23 need an extra byte. The absent body is null, `f6`.
    EXPECT_EQ(encode(TopicLogSyncMessage{tlm::Sync{lsm::Operation{{0x01, 0xff}, std::nullopt}}}),
              hex_bytes({"a2", type, "6453796e63", value, "a2", type, "694f7065726174696f6e", value,
                         "82", "820118ff", "f6"}));
    // An empty body is the empty array `80` and so stays distinct from an absent one.
    EXPECT_EQ(encode(TopicLogSyncMessage{tlm::Sync{lsm::Operation{{}, Bytes{}}}}),
              hex_bytes({"a2", type, "6453796e63", value, "a2", type, "694f7065726174696f6e", value,
                         "82", "80", "80"}));
    const core::Topic topic(platform::ByteArray<32>{7});
    // Unlike an operation's bytes, a topic is a real byte string: `58` with the length `20`, which
    // is 32.
    EXPECT_EQ(
        encode(TopicHandshakeMessage{topic_handshake_message::Topic{topic}}),
        hex_bytes({"a2", type, "65546f706963", value, "5820", platform::to_hex(topic.as_bytes())}));
}

TEST(SyncMessagesTest, WritesHaveInKeyOrderWhateverTheInsertionOrder) {
    LogHeights heights;
    // Sorted here because the order of derived keys can't be told from their seeds. The inserts
    // below then go in against that order, for authors and for the logs of one author.
    const auto high = std::max(key_of(1), key_of(2));
    const auto low = std::min(key_of(1), key_of(2));
    heights[high][log_of(9)] = 3;
    heights[low][log_of(2)] = 1;
    heights[low][log_of(1)] = 30;
    const Bytes written = encode(LogSyncMessage{lsm::Have{heights}});
    const std::string hex = platform::to_hex(written);
    // An earlier position in the hex text means earlier on the wire.
    EXPECT_LT(hex.find(platform::to_hex(low.as_bytes())),
              hex.find(platform::to_hex(high.as_bytes())));
    EXPECT_LT(hex.find(platform::to_hex(log_of(1).as_bytes())),
              hex.find(platform::to_hex(log_of(2).as_bytes())));
    auto read = CborFrameCodec<LogSyncMessage>::decode(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, LogSyncMessage{lsm::Have{heights}});
}

TEST(SyncMessagesTest, ReadsBackEveryMessage) {
    const auto signer = core::SigningKey::from_seed(platform::ByteArray<32>{3});
    core::Header header{1,
                        signer.verifying_key(),
                        std::nullopt,
                        2,
                        core::Hash::digest(Bytes{1, 2}),
                        0,
                        0,
                        std::nullopt,
                        core::Extensions{false, log_of(4), 1}};
    // Signed last, as the signature covers the fields set above; a later change to the header
    // would invalidate it.
    header.sign(signer);
    // `Operation` carries the header as encoded bytes, `Live` as a header object, so the two take
    // different paths through the codec.
    const TopicLogSyncMessage messages[] = {
        tlm::Sync{lsm::Have{}},
        tlm::Sync{lsm::PreSync{1, 2}},
        tlm::Sync{lsm::Operation{header.to_bytes(), Bytes{1, 2}}},
        tlm::Sync{lsm::Done{}},
        tlm::Live{header, Bytes{1, 2}},
        tlm::Live{header, std::nullopt},
        tlm::Close{},
    };
    for (const auto& message : messages) {
        auto read = CborFrameCodec<TopicLogSyncMessage>::decode(encode(message));
        ASSERT_TRUE(read) << read.error().debug();
        EXPECT_EQ(*read, message);
    }
}

TEST(SyncMessagesTest, ReadsTheLenientFormsWritersDoNotProduce) {
    struct Case {
        const char* name;
        std::initializer_list<std::string_view> hex;
        TopicLogSyncMessage expected;
    };
    // The "value before type" row turns around both levels and also the two totals: `total_bytes`
    // 2 comes first, yet the result is `PreSync{1, 2}`. In the last row `42 0118` is a byte string
    // of two bytes, so 0x18 is plain data there, and `f7`, undefined, reads as an absent body.
    const Case cases[] = {
        {"unit variant with null value",
         {"a2 6474797065 65436c6f7365 6576616c7565 f6"},
         tlm::Close{}},
        {"extra key before type", {"a2 656578747261 01 6474797065 65436c6f7365"}, tlm::Close{}},
        {"indefinite outer map", {"bf 6474797065 65436c6f7365 ff"}, tlm::Close{}},
        {"tag in front", {"d9d9f7 a1 6474797065 65436c6f7365"}, tlm::Close{}},
        {"value before type",
         {"a2 6576616c7565 a2 6576616c7565 a2 6b746f74616c5f6279746573 02",
          "70746f74616c5f6f7065726174696f6e73 01 6474797065 6750726553796e63",
          "6474797065 6453796e63"},
         tlm::Sync{lsm::PreSync{1, 2}}},
        {"operation header as byte string",
         {"a2 6474797065 6453796e63 6576616c7565 a2 6474797065 694f7065726174696f6e",
          "6576616c7565 82 420118 f7"},
         tlm::Sync{lsm::Operation{{0x01, 0x18}, std::nullopt}}},
    };
    for (const auto& c : cases) {
        auto read = CborFrameCodec<TopicLogSyncMessage>::decode(hex_bytes(c.hex));
        ASSERT_TRUE(read) << c.name << ": " << read.error().debug();
        EXPECT_EQ(*read, c.expected) << c.name;
    }
}

TEST(SyncMessagesTest, RefusesMalformedMessagesWithTheirTexts) {
    struct Case {
        std::initializer_list<std::string_view> hex;
        std::string debug;
    };
    // `None` means that the error names no byte offset, which holds for all rows but the one with
    // the oversized integer.
    const auto semantic = [](std::string text) {
        return "Decode(Semantic(None, \"" + text + "\"))";
    };
    // In the `Some(68)` row the integer is a bignum: tag `c2` on nine bytes, 01 and eight zeros,
    // which is 2^64 and one more than 64 bits hold. The 68 is the offset of that tag, as 68 bytes
    // precede it. In the last row `581f` declares a log id of 31 bytes.
    const Case cases[] = {
        {{"05"}, semantic("invalid type: integer `5`, expected map")},
        {{"a1 6474797065 644c697665"}, semantic("missing field `value`")},
        {{"a2 6474797065 65436c6f7365 6474797065 65436c6f7365"},
         semantic("duplicate field `type`")},
        {{"a1 6576616c7565 f6"}, semantic("missing field `type`")},
        {{"a1 6474797065 64426f6f6d"},
         semantic("unknown variant `Boom`, expected one of `Sync`, `Live`, `Close`")},
        {{"a2 6474797065 6453796e63 6576616c7565 a1 6474797065 64426f6f6d"},
         semantic(
             "unknown variant `Boom`, expected one of `Have`, `PreSync`, `Operation`, `Done`")},
        {{"a2 6474797065 6453796e63 6576616c7565 a2 6474797065 6750726553796e63 6576616c7565",
          "820102"},
         semantic("invalid type: sequence, expected struct variant LogSyncMessage::PreSync")},
        {{"a2 6474797065 6453796e63 6576616c7565 a2 6474797065 6750726553796e63 6576616c7565",
          "a2 70746f74616c5f6f7065726174696f6e73 01 6b746f74616c5f6279746573 c2 49 "
          "010000000000000000"},
         "Decode(Semantic(Some(68), \"integer too large\"))"},
        {{"a2 6474797065 6453796e63 6576616c7565 a2 6474797065 6750726553796e63 6576616c7565",
          "a1 70746f74616c5f6f7065726174696f6e73 01"},
         semantic("missing field `total_bytes`")},
        {{"a2 6474797065 644c697665 6576616c7565 80"},
         semantic("invalid length 0, expected tuple variant TopicLogSyncMessage::Live with 2 "
                  "elements")},
        {{"a2 6474797065 65436c6f7365 6576616c7565 01"},
         semantic("invalid type: integer `1`, expected unit variant TopicLogSyncMessage::Close")},
        {{"a2 6474797065 6453796e63 6576616c7565 a2 6474797065 6448617665 6576616c7565 a1",
          "5820 0000000000000000000000000000000000000000000000000000000000000000",
          "a1 581f 00000000000000000000000000000000000000000000000000000000000000 01"},
         semantic("invalid bytes length of 31, expected 32 bytes")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_failure<TopicLogSyncMessage>(hex_bytes(c.hex)), c.debug);
    }
}

/// A CBOR text string, spelled out in hex.
std::string text(std::string_view value) {
    // Up to 23 bytes the length is part of the head, so "Sync" starts with `64`. Longer texts take
    // `78` and one length byte, `7840` for the 64 digits of a key, which limits this helper to 255
    // bytes.
    const std::string head = value.size() < 24 ? fmt::format("{:02x}", 0x60 + value.size())
                                               : fmt::format("78{:02x}", value.size());
    return head + platform::to_hex(platform::as_bytes(value));
}

/// A topic log sync message whose "value", a log sync message `inner`, comes before its "type".
Bytes sync_value_first(const std::string& inner) {
    return hex_bytes({"a2", text("value"), inner, text("type"), text("Sync")});
}

TEST(SyncMessagesTest, ReadsAValueBeforeItsTypeInTheTextForm) {
    const auto author = key_of(1);
    const auto log = log_of(2);
    const TopicLogSyncMessage expected = tlm::Sync{lsm::Have{{{author, {{log, 7}}}}}};
    // Builds a `Have` with one author, one log and height 7. `tag` is the hex of any CBOR item,
    // which lets the refused cases below put something other than a name in the type's place.
    const auto have = [&](const std::string& tag, const std::string& author_key,
                          const std::string& log_key) {
        return "a2" + text("type") + tag + text("value") + "a1" + author_key + "a1" + log_key +
               "07";
    };
    // Here the hex digits are themselves the content of a text string, 64 characters long. In
    // `bytes_author` and `bytes_log` the same digits spell the 32 raw bytes behind a byte string
    // head.
    const std::string hex_author = text(author.to_hex());
    const std::string hex_log = text(log.to_hex());
    const std::string bytes_author = "5820" + author.to_hex();
    const std::string bytes_log = "5820" + log.to_hex();
    const std::string by_name = text("Have");

    // Keys as hex text; the nested type by name, or as a one-entry map by name or by index.
    for (const auto& tag :
         {by_name, "a1" + by_name + "f6", std::string("a100f6"), "bf" + by_name + "f6ff"}) {
        // `a100f6` is the map {0: null}; index 0 is `Have`, the first of the four variants. The
        // last tag is the map by name again, but of indefinite length, from `bf` to `ff`.
        auto read = CborFrameCodec<TopicLogSyncMessage>::decode(
            sync_value_first(have(tag, hex_author, hex_log)));
        ASSERT_TRUE(read) << tag << ": " << read.error().debug();
        EXPECT_EQ(*read, expected) << tag;
    }
    const struct {
        std::string inner;
        LogSyncMessage message;
    } contents[] = {
        {"a2" + text("type") + text("Operation") + text("value") + "82820118fff6",
         lsm::Operation{{0x01, 0xff}, std::nullopt}},
        {"a1" + text("type") + text("Done"), lsm::Done{}},
    };
    for (const auto& [inner, message] : contents) {
        auto read = CborFrameCodec<TopicLogSyncMessage>::decode(sync_value_first(inner));
        ASSERT_TRUE(read) << inner << ": " << read.error().debug();
        EXPECT_EQ(*read, TopicLogSyncMessage{tlm::Sync{message}});
    }
    // A handshake's topic before its type is hex text too.
    const core::Topic topic(platform::ByteArray<32>{7});
    auto handshake = CborFrameCodec<TopicHandshakeMessage>::decode(
        hex_bytes({"a2", text("value"), text(topic.to_hex()), text("type"), text("Topic")}));
    ASSERT_TRUE(handshake) << handshake.error().debug();
    EXPECT_EQ(*handshake, TopicHandshakeMessage{topic_handshake_message::Topic{topic}});

    // The same content with its keys as byte strings reads only where the type comes first.
    const std::string with_bytes = have(by_name, bytes_author, bytes_log);
    // The very bytes that are refused below when the value leads; only the place of the outer type
    // differs.
    auto type_first = CborFrameCodec<TopicLogSyncMessage>::decode(
        hex_bytes({"a2", text("type"), text("Sync"), text("value"), with_bytes}));
    ASSERT_TRUE(type_first) << type_first.error().debug();
    EXPECT_EQ(*type_first, expected);

    const auto semantic = [](const std::string& message) {
        return "Decode(Semantic(None, \"" + message + "\"))";
    };
    // Each row changes one thing in a message that would otherwise read. `substr(2)` drops two
    // digits and so one byte, leaving 31. `a104f6` names index 4, just past the last variant, 3.
    // `4448617665` has the letters of "Have", but as a byte string. A map standing for the type
    // must have exactly one entry, whether its length is declared or open, and null as its
    // content.
    const struct {
        std::string inner;
        std::string debug;
    } refused[] = {
        {with_bytes, semantic("invalid type: byte array, expected a hex string")},
        {have(by_name, hex_author, bytes_log),
         semantic("invalid type: byte array, expected a hex string")},
        {have(by_name, hex_author, text(log.to_hex().substr(2))),
         semantic("invalid bytes length of 31, expected 32 bytes")},
        {have(by_name, text("xyz"), hex_log), semantic("invalid hex encoding in string")},
        {have("a104f6", hex_author, hex_log),
         semantic("invalid value: integer `4`, expected variant index 0 <= i < 4")},
        {have("a2" + by_name + "f6" + text("Done") + "f6", hex_author, hex_log),
         semantic("invalid value: map, expected map with a single key")},
        {have("bf" + by_name + "f6" + text("Done") + "f6ff", hex_author, hex_log),
         semantic("invalid value: map, expected map with a single key")},
        {have("01", hex_author, hex_log),
         semantic("invalid type: integer `1`, expected string or map")},
        {have("4448617665", hex_author, hex_log),
         semantic("invalid type: byte array, expected string or map")},
        {have("a1" + by_name + "01", hex_author, hex_log),
         semantic("invalid type: integer `1`, expected unit variant")},
    };
    for (const auto& [inner, debug] : refused) {
        EXPECT_EQ(decode_failure<TopicLogSyncMessage>(sync_value_first(inner)), debug) << inner;
    }
}

TEST(SyncMessagesTest, ReadsHandshakeTopicsOfExactlyThirtyTwoBytes) {
    const std::string head = "a2 6474797065 65546f706963 6576616c7565 ";
    // `9820` opens an array of 32 items, and each pair of digits after it is one integer, so a
    // topic also reads from an array and not only from a byte string.
    const std::string array = "9820" + std::string(64, '0');
    auto read = CborFrameCodec<TopicHandshakeMessage>::decode(hex_bytes({head, array}));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, TopicHandshakeMessage{topic_handshake_message::Topic{core::Topic({})}});
    // `5821` declares 33 bytes, and all of them are present, so the refusal is about the length
    // and not about input that ends early.
    EXPECT_EQ(
        decode_failure<TopicHandshakeMessage>(hex_bytes({head, "5821", std::string(66, '0')})),
        "Decode(Semantic(None, \"invalid bytes length of 33, expected 32 bytes\"))");
}

} // namespace
} // namespace corvane::sync
