/*
 * Pins down the wire form of ephemeral messages and which of them a receiver passes on. The first
 * test compares encoded bytes with hex put together by hand. The receiver tests build valid and
 * broken messages, push them through a broadcast channel in place of the overlay, and collect what
 * comes out until the channel ends. Dropped messages give no error, so a test recognises them by
 * their absence from the result.
 */
#include "corvane/node/streams/ephemeral_receiver.hpp"
#include "platform/base/hex.hpp"
#include "platform/cbor/writer.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/loop.hpp"

#include <gtest/gtest.h>

namespace corvane::node::streams {
namespace {

const core::Topic topic{{8}};
const core::SigningKey alice = core::SigningKey::from_seed({1});
const core::SigningKey mallory = core::SigningKey::from_seed({2});

/// The current clock reading, as a stamp a sender would make now.
core::HybridTimestamp now_stamp(std::uint64_t counter = 0) {
    // The counter tells messages apart that share a clock reading.
    return {core::Timestamp::now().micros, counter};
}

std::string hex(platform::ByteView bytes) {
    return platform::to_hex(bytes);
}

TEST(EphemeralMessageTest, TheWireArrayIsSignedOverItsFiveElementForm) {
    const platform::Bytes body = {0x01, 0xff};
    const core::HybridTimestamp stamp{5, 2};
    const auto wire = encode_ephemeral_message(alice, stamp, body);
    const auto author = hex(alice.verifying_key().as_bytes());
    const auto signed_bytes = ephemeral_signed_bytes(alice.verifying_key(), stamp, body);
    // Five CBOR elements: version 1, the 32-byte author key, 5 and 2 from the stamp, and the body
    // as an array of integers, where 255 takes the two bytes 18ff.
    EXPECT_EQ(hex(signed_bytes), "8501"
                                 "5820" +
                                     author +
                                     "0502"
                                     "820118ff");
    // Ed25519 signatures are deterministic, so signing the same bytes again must give the very
    // signature inside the encoded message.
    const auto signature = core::ed25519_sign(alice, signed_bytes);
    // The wire form is the signed form with the signature put in after the author, hence six
    // elements.
    EXPECT_EQ(hex(wire), "8601"
                         "5820" +
                             author + "5840" + hex(signature.as_bytes()) +
                             "0502"
                             "820118ff");
    const auto empty = encode_ephemeral_message(alice, stamp, {});
    EXPECT_EQ(hex(empty).substr(hex(empty).size() - 2), "80") << "an empty body is an empty array";

    const auto decoded = decode_ephemeral_message(wire, topic);
    ASSERT_TRUE(decoded);
    // The topic is not on the wire; the decoder takes it from its caller.
    EXPECT_EQ(*decoded,
              (EphemeralMessage{1, alice.verifying_key(), signature, stamp, body, topic}));
}

/// A message written element by element, signed by `signer` over the version-1 form whatever
/// it claims.
struct Crafted {
    std::uint64_t version = 1;
    // With only one of the two keys changed, the signature does not match the named author; with
    // both changed, the message is a valid one from someone else.
    const core::SigningKey* signer = &alice;
    const core::SigningKey* claimed = &alice;
    bool body_as_byte_string = false;
    std::size_t elements = 6;
    // Evaluated anew for each object, so a message without a given stamp is always fresh.
    core::HybridTimestamp stamp = now_stamp();

    platform::Bytes wire() const {
        const platform::Bytes body = {7, 200};
        const auto signature = core::ed25519_sign(
            *signer, ephemeral_signed_bytes(claimed->verifying_key(), stamp, body));
        platform::Bytes out;
        platform::cbor::Writer writer(out);
        // The announced count must match what is written below: with five the body is left out,
        // which keeps the array well formed but too short.
        writer.begin_array(elements);
        writer.write_unsigned(version);
        writer.write_bytes(claimed->verifying_key().as_bytes());
        writer.write_bytes(signature.as_bytes());
        writer.write_unsigned(stamp.micros);
        writer.write_unsigned(stamp.counter);
        if (elements == 6) {
            if (body_as_byte_string)
                writer.write_bytes(body);
            else
                writer.write_byte_integers(body);
        }
        return out;
    }
};

class EphemeralReceiverTest : public testing::Test {
protected:
    /// What the receiver delivers of `sent`, in order, until the overlay's deliveries end.
    std::vector<EphemeralMessage> deliver(std::vector<platform::Bytes> sent) {
        // Everything is sent before the first message is read, so the capacity must cover a whole
        // batch; the largest one here has six.
        auto [sender, deliveries] = platform::runtime::make_broadcast<platform::Bytes>(64);
        EphemeralReceiver receiver(topic, std::move(deliveries));
        for (auto& wire : sent)
            EXPECT_TRUE(sender.send(std::move(wire)));
        {
            // Moving the sender into this scope destroys it at the closing brace, which ends the
            // channel. Without that the loop below would wait for ever after the last message.
            auto ended = std::move(sender);
        }
        std::vector<EphemeralMessage> delivered;
        while (auto message = loop.block_on(receiver.next()))
            delivered.push_back(*std::move(message));
        return delivered;
    }

    platform::runtime::ActorSpawner loop;
};

TEST_F(EphemeralReceiverTest, MalformedMessagesAreDroppedAndTheNextValidOneIsDelivered) {
    // Each of the first four differs from a valid message in one respect, so its drop can be put
    // down to that.
    const struct {
        const char* what;
        platform::Bytes wire;
    } dropped[] = {
        {"version 2, signed over version 1", Crafted{.version = 2}.wire()},
        {"signed by one key, naming another", Crafted{.signer = &mallory}.wire()},
        {"a byte string as body", Crafted{.body_as_byte_string = true}.wire()},
        {"five elements", Crafted{.elements = 5}.wire()},
        {"not an array", {0x01}},
        {"nothing", {}},
    };
    for (const auto& [what, wire] : dropped) {
        // Counter 1 marks the valid message, as the crafted ones before it carry 0. Its delivery
        // also shows that a bad message does not end the receiver.
        const auto valid = Crafted{.stamp = now_stamp(1)}.wire();
        const auto delivered = deliver({wire, valid});
        ASSERT_EQ(delivered.size(), 1u) << what;
        EXPECT_EQ(delivered.front().timestamp.counter, 1u) << what;
        EXPECT_EQ(delivered.front().body, (platform::Bytes{7, 200})) << what;
    }
}

TEST_F(EphemeralReceiverTest, OnlyNewsOfEachAuthorIsDelivered) {
    // One clock reading serves all stamps, so within the window the counter alone decides which is
    // newer.
    const auto now = now_stamp();
    // In microseconds, the unit of the stamps; the last message lies one second beyond the window.
    const auto window = static_cast<std::uint64_t>(
        std::chrono::microseconds(EphemeralFreshness::freshness_window).count());
    const auto first = Crafted{.stamp = {now.micros, 1}}.wire();
    const auto delivered = deliver({
        first,
        first,                                    // replayed by a peer
        Crafted{.stamp = {now.micros, 0}}.wire(), // older than the newest
        Crafted{.signer = &mallory, .claimed = &mallory, .stamp = {now.micros, 0}}.wire(),
        Crafted{.stamp = {now.micros, 2}}.wire(), // newer
        Crafted{
            .signer = &mallory, .claimed = &mallory, .stamp = {now.micros - window - 1'000'000, 9}}
            .wire(), // out of the window
    });
    std::vector<std::pair<core::VerifyingKey, std::uint64_t>> seen;
    for (const auto& message : delivered)
        seen.emplace_back(message.author, message.timestamp.counter);
    // Mallory's counter 0 gets through although Alice is already at 1, since the newest stamp is
    // kept for each author separately. Alice's repeated 1 and her later 0 are dropped, her 2 is
    // news again.
    EXPECT_EQ(
        seen,
        (std::vector<std::pair<core::VerifyingKey, std::uint64_t>>{
            {alice.verifying_key(), 1}, {mallory.verifying_key(), 0}, {alice.verifying_key(), 2}}));
}

} // namespace
} // namespace corvane::node::streams
