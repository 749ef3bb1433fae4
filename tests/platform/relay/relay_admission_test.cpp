/*
 * Checks the relay's bookkeeping of who may connect and send, without sockets and with times
 * passed in by hand. A connection first takes a handshake place with accept, which returns its id;
 * admit turns that place into a client place under a key, and end gives back what the id still
 * holds. may_send then meters an admitted id. RefusalDigest is tested by itself: note decides
 * whether a refusal is told at once, and sum reports the rest.
 */
#include "platform/relay/refusal_digest.hpp"
#include "platform/relay/relay_admission.hpp"
#include "platform/relay/test_values.hpp"

#include <gtest/gtest.h>

namespace platform::relay {
namespace {

using namespace std::chrono_literals;
using testing::key_pair;
using Send = RelayAdmission::Send;

// A fixed origin for the tests' clock; a test moves time on by adding to it.
const auto now = RelayAdmission::Clock::time_point{};

ClientAddress address(std::string_view text) {
    return ClientAddress::of(boost::asio::ip::make_address(text));
}

crypto::Ed25519PublicKey key(Byte seed) {
    return key_pair(seed).public_key();
}

// Each bound for one address is half the overall one. Two addresses can thus fill every place, and
// a third address with nothing of its own meets the overall bound, not its own.
RelayLimits small_limits() {
    RelayLimits limits;
    limits.handshakes = 4;
    limits.handshakes_per_address = 2;
    limits.clients = 4;
    limits.clients_per_address = 2;
    return limits;
}

TEST(ClientAddress, CountsAnIpv6SlashSixtyFourAsOneAddressAndAMappedIpv4AsItself) {
    // The first four groups make up the 64 bits that count, so 2001:db8:1:2 with two different
    // endings is one address, and a change in the fourth group makes another.
    EXPECT_EQ(address("2001:db8:1:2::1"), address("2001:db8:1:2:ffff::7"));
    EXPECT_NE(address("2001:db8:1:2::1"), address("2001:db8:1:3::1"));
    EXPECT_EQ(address("::ffff:192.0.2.1"), address("192.0.2.1"));
    EXPECT_NE(address("192.0.2.1"), address("192.0.2.2"));
    EXPECT_EQ(address("2001:db8:1:2::1").text(), "2001:db8:1:2::/64");
    EXPECT_EQ(address("::ffff:192.0.2.1").text(), "192.0.2.1");
}

TEST(RelayAdmission, BoundsHandshakesOverallAndPerAddressAndFreesThePlaceOfOneThatEnds) {
    RelayAdmission admission(small_limits());
    const auto a = address("192.0.2.1"), b = address("192.0.2.2"), c = address("192.0.2.3");
    const auto first = admission.accept(a);
    ASSERT_TRUE(first && admission.accept(a));
    EXPECT_EQ(admission.accept(a).error(), Refusal::AddressHandshakes);
    ASSERT_TRUE(admission.accept(b) && admission.accept(b));
    EXPECT_EQ(admission.accept(c).error(), Refusal::Handshakes) << "every place is taken";
    // Ending one of a's two handshakes leaves 3 of 4 overall and 1 of 2 for a, so both bounds have
    // room for the accept below.
    admission.end(*first);
    EXPECT_EQ(admission.handshakes(), 3u);
    EXPECT_TRUE(admission.accept(a)) << "the place of the one that ended is free again";
}

TEST(RelayAdmission, BoundsClientsOverallAndPerAddressAndEndsTheOnesItRefuses) {
    RelayAdmission admission(small_limits());
    const auto a = address("192.0.2.1"), b = address("192.0.2.2"), c = address("192.0.2.3");
    // Goes through both steps as a real connection does. A successful admit moves the connection
    // out of the handshake places, which is why a third accept from the same address still
    // succeeds here and the refusal comes from admit.
    const auto admit = [&](const ClientAddress& from, Byte seed) {
        const auto id = admission.accept(from);
        EXPECT_TRUE(id);
        return admission.admit(*id, key(seed), now);
    };
    ASSERT_TRUE(admit(a, 1) && admit(a, 2));
    EXPECT_EQ(admit(a, 3).error(), Refusal::AddressClients);
    EXPECT_EQ(admission.handshakes(), 0u) << "a refused connection has ended";
    ASSERT_TRUE(admit(b, 4) && admit(b, 5));
    EXPECT_EQ(admit(c, 6).error(), Refusal::Clients);
    EXPECT_EQ(admission.clients(), 4u);
    EXPECT_FALSE(admission.holder(key(3)));
}

TEST(RelayAdmission, ANewerConnectionTakesTheKeyAndThePlaceOfTheOlder) {
    RelayAdmission admission(small_limits());
    const auto a = address("192.0.2.1"), b = address("192.0.2.2");
    const auto older = admission.accept(a);
    ASSERT_TRUE(older && admission.admit(*older, key(1), now));
    // Fills a's second and last client place, so that the replacement below has to reuse the older
    // one's.
    ASSERT_TRUE(admission.admit(*admission.accept(a), key(2), now));

    // From the same address, a replacement fits though the address has no place left.
    const auto newer = admission.accept(a);
    const auto replacing = admission.admit(*newer, key(1), now);
    ASSERT_TRUE(replacing);
    EXPECT_EQ(replacing->replaced, older);
    EXPECT_EQ(admission.holder(key(1)), newer);
    EXPECT_EQ(admission.clients(), 2u);
    // The replaced connection ends only after the newer one holds the key. End has to go by the
    // connection's id; releasing by key would drop the newer client.
    admission.end(*older);
    EXPECT_EQ(admission.holder(key(1)), newer) << "the older one's end frees nothing of the newer";
    EXPECT_EQ(admission.may_send(*older, 1, now), Send::OverRate) << "it relays nothing more";

    // From another address it counts there, and frees the place at the first.
    ASSERT_TRUE(admission.admit(*admission.accept(b), key(1), now));
    // Key 1 now counts at b, which leaves a with key 2 alone. Key 3 therefore fits at a, for 3
    // clients in all.
    ASSERT_TRUE(admission.admit(*admission.accept(a), key(3), now));
    EXPECT_EQ(admission.clients(), 3u);
}

TEST(RelayAdmission, TellsTheFirstDatagramOverTheRateApartAndRefillsWithTime) {
    auto limits = small_limits();
    limits.send_rate = 1000;
    limits.send_burst = 1000;
    RelayAdmission admission(limits);
    const auto id = admission.accept(address("192.0.2.1"));
    ASSERT_TRUE(admission.admit(*id, key(1), now));
    EXPECT_EQ(admission.may_send(*id, 1000, now), Send::Relay);
    EXPECT_EQ(admission.may_send(*id, 1, now), Send::FirstOverRate);
    EXPECT_EQ(admission.may_send(*id, 1, now), Send::OverRate);
    // The two refused datagrams cost nothing, and 500 ms at 1000 a second refill exactly the 500
    // asked for.
    EXPECT_EQ(admission.may_send(*id, 500, now + 500ms), Send::Relay);
}

TEST(RefusalDigest, TellsTheFirstRefusalsOfAnAddressAndSumsTheRestOncePerInterval) {
    // Two refusals are told for an address, and two addresses are followed; a and b use up both
    // allowances in the loop below.
    RefusalDigest digest(2, 2);
    const auto a = address("192.0.2.1"), b = address("2001:db8::1"), c = address("192.0.2.3");
    for (const auto& from : {a, a, b, b})
        EXPECT_TRUE(digest.note(from));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(digest.note(a));
    EXPECT_FALSE(digest.note(c)) << "beyond the addresses it follows, refusals are summed together";
    // Only what was not told is summed: 5 for a, while b, told in full, has no line. The call
    // itself ends the interval, and the 10 s merely appear in the text.
    EXPECT_EQ(digest.sum(10s), (std::vector<std::string>{
                                   "refused 5 more connections from 192.0.2.1 in the last 10 s",
                                   "refused 1 connections from other addresses in the last 10 s"}));

    // Refused in every interval, an address is only counted; one that was quiet for a whole
    // interval is forgotten, and told in full the next time.
    EXPECT_FALSE(digest.note(a));
    EXPECT_FALSE(digest.note(b)) << "refused in the last interval, it is still remembered";
    // The lines do not follow the order of the notes: a was noted first, yet b's line comes first,
    // and comparing whole vectors fixes that order.
    EXPECT_EQ(digest.sum(10s), (std::vector<std::string>{
                                   "refused 1 more connections from 2001:db8::/64 in the last 10 s",
                                   "refused 1 more connections from 192.0.2.1 in the last 10 s"}));
    EXPECT_TRUE(digest.sum(10s).empty());
    EXPECT_TRUE(digest.sum(10s).empty());
    EXPECT_TRUE(digest.note(a));
}

} // namespace
} // namespace platform::relay
