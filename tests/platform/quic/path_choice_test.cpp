/*
 * Checks how a connection picks and names its network paths, with plain values and hand-made times
 * in place of sockets and waiting. The PathChoice tests play its caller: they feed in addresses,
 * pings and pongs, then ask at a given moment which pings or move are due. Those questions change
 * its state, since a ping or move handed out counts as made, so the order of calls in a test
 * matters. The later tests cover the encoding of probe messages and the made-up address pairs that
 * stand for carriers towards the transport.
 */
#include "platform/base/hex.hpp"
#include "platform/quic/path_choice.hpp"
#include "platform/quic/path_labels.hpp"
#include "platform/quic/probe_message.hpp"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace platform::quic {
namespace {

using Address = PathChoice::Address;
using namespace std::chrono_literals;

const Address first(boost::asio::ip::make_address("198.18.0.2"), 4000);
const Address second(boost::asio::ip::make_address("10.1.0.2"), 4000);
// An hour past the clock's epoch, so no moment used here equals a default-constructed time point.
const auto start = PathChoice::Clock::time_point{} + 1h;

// The seed is fixed, so transactions repeat from run to run. Tests take them from the pings handed
// out and never spell them out.
PathChoice choice(bool migrates) {
    return PathChoice(migrates, crypto::SeededRandom(ByteArray<32>{7}));
}

TEST(PathChoice, PingsEveryAddressOnAnIntervalUntilProbingEnds) {
    auto paths = choice(true);
    EXPECT_FALSE(paths.next_wake());
    paths.learn(first, start);
    paths.learn(second, start);
    paths.learn(first, start); // once each
    // The first call hands out both pings and records them as sent, which is why the same question
    // at the same instant then yields nothing.
    EXPECT_EQ(paths.due_pings(start).size(), 2u);
    EXPECT_TRUE(paths.due_pings(start).empty());
    EXPECT_EQ(paths.next_wake(), start + PathChoice::ping_interval);
    EXPECT_EQ(paths.due_pings(start + PathChoice::ping_interval).size(), 2u);
    // The window excludes its end: at exactly start + probing_time nothing is due any more.
    EXPECT_TRUE(paths.due_pings(start + PathChoice::probing_time).empty());
    // A new address starts probing again.
    const Address third(boost::asio::ip::make_address("10.1.0.3"), 1);
    paths.learn(third, start + PathChoice::probing_time);
    // Three, not one: the new address reopens probing for the two old ones as well.
    EXPECT_EQ(paths.due_pings(start + PathChoice::probing_time).size(), 3u);
}

TEST(PathChoice, MovesToAnAddressThatAnsweredAtMostOnceASecond) {
    auto paths = choice(true);
    paths.learn(first, start);
    paths.learn(second, start);
    const auto pings = paths.due_pings(start);
    ASSERT_EQ(pings.size(), 2u);
    EXPECT_FALSE(paths.due_move(start));
    // A pong with another transaction, or from another address, proves nothing.
    paths.heard_pong(ProbeTransaction{}, pings[1].to);
    // The right transaction from the wrong address. With the unknown transaction above, this shows
    // that both must match the same ping.
    paths.heard_pong(pings[1].transaction, pings[0].to);
    EXPECT_FALSE(paths.due_move(start));
    paths.heard_pong(pings[1].transaction, pings[1].to);
    // Asking takes the move: it stays in progress until move_ended or move_refused reports back,
    // and no other is offered meanwhile.
    EXPECT_EQ(paths.due_move(start), pings[1].to);
    EXPECT_FALSE(paths.due_move(start)); // one move at a time
    paths.move_ended(false);
    // The failed address is not tried again; the other answers, but a second must pass.
    const auto again = paths.due_pings(start + PathChoice::ping_interval);
    ASSERT_EQ(again.size(), 1u);
    paths.heard_pong(again[0].transaction, again[0].to);
    EXPECT_FALSE(paths.due_move(start + 500ms));
    // An upper bound, because a ping may be due before the move is.
    EXPECT_LE(paths.next_wake(), start + PathChoice::move_interval);
    // The interval runs from when the last move was handed out, at start, although that move
    // failed.
    EXPECT_EQ(paths.due_move(start + PathChoice::move_interval), again[0].to);
    paths.move_ended(true);
    paths.set_direct(true);
    EXPECT_TRUE(paths.due_pings(start + 2s).empty());
    EXPECT_FALSE(paths.next_wake());
}

// Counts per address, because due_pings also returns the pings to the other addresses being
// probed.
std::size_t pings_to(const std::vector<PathChoice::Ping>& pings, const Address& address) {
    return std::ranges::count_if(pings, [&](const auto& ping) { return ping.to == address; });
}

TEST(PathChoice, AnAddressKnownOnlyFromItsPingsIsPingedNoMoreThanItPinged) {
    auto paths = choice(true);
    paths.heard_ping(first, start);
    EXPECT_TRUE(paths.due_pings(start).empty()) << "a ping alone starts no probing";
    EXPECT_FALSE(paths.next_wake());
    // The peer's word for an address whose pings came first starts probing it.
    auto told_late = choice(true);
    told_late.heard_ping(first, start);
    told_late.learn(first, start);
    EXPECT_EQ(told_late.due_pings(start).size(), 1u);
    paths.learn(second, start);
    paths.heard_ping(first, start);
    auto at = start;
    // Two pings were heard from this address, so it may be pinged twice: now and one interval
    // later. The third round finds the allowance spent, and one more heard ping buys exactly one
    // more.
    EXPECT_EQ(pings_to(paths.due_pings(at), first), 1u);
    EXPECT_EQ(pings_to(paths.due_pings(at += PathChoice::ping_interval), first), 1u);
    EXPECT_EQ(pings_to(paths.due_pings(at += PathChoice::ping_interval), first), 0u);
    paths.heard_ping(first, at);
    EXPECT_EQ(pings_to(paths.due_pings(at += PathChoice::ping_interval), first), 1u);
    // Vouched for, it is pinged as any other address.
    paths.learn(first, at);
    // Four rounds without a ping heard in between: the allowance no longer applies.
    for (int round = 0; round < 4; ++round)
        EXPECT_EQ(pings_to(paths.due_pings(at += PathChoice::ping_interval), first), 1u);
    // Pings alone never keep probing going past the window the vouched addresses opened.
    at = start + PathChoice::probing_time + 1s;
    paths.heard_ping(Address(boost::asio::ip::make_address("10.9.9.9"), 9), at);
    EXPECT_TRUE(paths.due_pings(at).empty());
}

TEST(PathChoice, AddressesKnownFromPingsGiveWayToVouchedOnes) {
    auto paths = choice(true);
    // Fills the table up to its bound with addresses known from pings alone, so the learnt one
    // below gets in only if one of them is dropped.
    for (std::uint16_t port = 1; port <= PathChoice::candidates_bound; ++port)
        paths.heard_ping(Address(first.address(), port), start);
    paths.learn(second, start);
    EXPECT_EQ(pings_to(paths.due_pings(start), second), 1u);
}

TEST(PathChoice, APongToAnyOfTheLastFewPingsCounts) {
    auto paths = choice(true);
    paths.learn(first, start);
    auto at = start;
    const auto slow = paths.due_pings(at);
    // Sends pings_remembered - 1 further pings, which leaves the slow one as the oldest still
    // remembered. With a bound of 4, three follow it and its pong counts.
    for (std::size_t later = 1; later < PathChoice::pings_remembered; ++later)
        ASSERT_EQ(paths.due_pings(at += PathChoice::ping_interval).size(), 1u);
    paths.heard_pong(slow.at(0).transaction, first);
    EXPECT_EQ(paths.due_move(at), first);

    auto forgetful = choice(true);
    forgetful.learn(first, start);
    at = start;
    const auto too_slow = forgetful.due_pings(at);
    // One round more than above: with a bound of 4, four pings follow and the first is forgotten,
    // so its late pong proves nothing.
    for (std::size_t later = 1; later <= PathChoice::pings_remembered; ++later)
        ASSERT_EQ(forgetful.due_pings(at += PathChoice::ping_interval).size(), 1u);
    forgetful.heard_pong(too_slow.at(0).transaction, first);
    EXPECT_FALSE(forgetful.due_move(at));
}

TEST(PathChoice, AMoveTheTransportRefusedIsTriedAgainWhileProbingLasts) {
    auto paths = choice(true);
    paths.learn(first, start);
    const auto pings = paths.due_pings(start);
    paths.heard_pong(pings.at(0).transaction, first);
    ASSERT_EQ(paths.due_move(start), first);
    // Unlike move_ended(false), a refusal leaves the address proven: it is offered again after
    // move_interval without a new pong.
    paths.move_refused();
    EXPECT_FALSE(paths.due_move(start + 500ms));
    EXPECT_EQ(paths.next_wake(), start + PathChoice::ping_interval);
    EXPECT_EQ(paths.due_move(start + PathChoice::move_interval), first);
    paths.move_refused();
    EXPECT_FALSE(paths.due_move(start + PathChoice::probing_time));
}

TEST(PathChoice, ProbingOfWhatWasLearntWhileConnectingCountsFromTheStart) {
    auto paths = choice(true);
    paths.learn(first, start);
    const auto up = start + 12s; // a slow relay
    // Moves the window to begin at up. The ping checked next falls 11 s after the window opened by
    // learn would have closed.
    paths.start(up);
    EXPECT_EQ(paths.due_pings(up + PathChoice::probing_time - 1s).size(), 1u);
    EXPECT_TRUE(paths.due_pings(up + PathChoice::probing_time).empty());
}

// Built with migrates false: it pings and takes the pong, yet offers no move even long after
// move_interval.
TEST(PathChoice, TheSideThatFollowsOnlyPings) {
    auto paths = choice(false);
    paths.learn(first, start);
    const auto pings = paths.due_pings(start);
    ASSERT_EQ(pings.size(), 1u);
    paths.heard_pong(pings[0].transaction, first);
    EXPECT_FALSE(paths.due_move(start + 5s));
}

TEST(ProbeMessage, RoundTripsAndRefusesWhatIsNoneOfOurs) {
    ProbeTransaction transaction;
    transaction.fill(9);
    crypto::Ed25519PublicKey sender;
    sender.fill(3);
    const Address v6(boost::asio::ip::make_address("fd77::1"), 65535);
    const std::vector<ProbeMessage> messages{ProbePing{transaction, sender},
                                             ProbePong{transaction, sender},
                                             ProbeCandidates{{first, v6}}, ProbeCandidates{}};
    for (const auto& message : messages) {
        const auto bytes = encode_probe(message);
        const auto decoded = decode_probe(bytes);
        ASSERT_TRUE(decoded);
        // Compares encodings, not messages, so a field lost in decoding shows up as different
        // bytes.
        EXPECT_EQ(encode_probe(*decoded), bytes);
    }
    // A pong is never larger than the ping it answers.
    EXPECT_LE(encode_probe(ProbePong{transaction, sender}).size(), probe_ping_size);

    const auto ping = encode_probe(ProbePing{transaction, sender});
    auto candidates = encode_probe(ProbeCandidates{{first}});
    // Variations on two valid messages. Byte 1 lies in the magic, byte 4 is the kind, byte 5 the
    // number of addresses and byte 6 the family of the first one.
    const std::vector<Bytes> refused{
        {},
        Bytes(ping.begin(), ping.end() - 1),             // an unpadded ping
        Bytes(candidates.begin(), candidates.end() - 1), // cut inside an address
        [&] {
            auto longer = candidates;
            // A trailing byte is refused too: the message must end where its last address does.
            longer.push_back(0);
            return longer;
        }(),
        [&] {
            auto other = ping;
            other[1] = 'x';
            return other;
        }(), // not our magic
        [&] {
            auto other = ping;
            other[4] = 9;
            return other;
        }(), // no such kind
        [&] {
            auto other = candidates;
            other[6] = 5;
            return other;
        }(), // no such family
        [&] {
            auto other = candidates;
            other[5] = 17;
            return other;
        }(), // too many
    };
    for (const auto& bytes : refused)
        EXPECT_FALSE(decode_probe(bytes)) << to_hex(bytes);
}

TEST(PathLabels, EachCarrierHasItsOwnPathOnTheSideThatMoves) {
    for (const bool client : {true, false}) {
        PathLabels labels(client);
        const Carrier relayed = RelayedCarrier{0, {}};
        const Carrier direct = DirectCarrier{first};
        const auto relayed_path = labels.label(relayed);
        const auto direct_path = labels.label(direct);
        EXPECT_EQ(labels.carrier_of(relayed_path), relayed);
        EXPECT_EQ(labels.carrier_of(direct_path), direct);
        // A client's carriers differ in the local address and share the remote one; on the server
        // it is the other way round.
        const auto& fixed = client ? relayed_path.remote : relayed_path.local;
        const auto& moving = client ? direct_path.local : direct_path.remote;
        const auto& moving_before = client ? relayed_path.local : relayed_path.remote;
        EXPECT_EQ(0, std::memcmp(fixed.addr, (client ? direct_path.remote : direct_path.local).addr,
                                 fixed.addrlen));
        EXPECT_NE(0, std::memcmp(moving.addr, moving_before.addr, moving.addrlen));
    }
}

TEST(PathLabels, PastItsBoundRelabelsTheOldestButNeverTheCurrent) {
    PathLabels labels(false);
    const auto carrier = [](std::uint16_t port) {
        return Carrier{DirectCarrier{{first.address(), port}}};
    };
    // The oldest label, and passed as current from here on. Once the table is full the next
    // oldest, port 1, has to give way instead.
    const ngtcp2_path current = labels.label(carrier(0));
    for (std::uint16_t port = 1; port < PathLabels::bound; ++port)
        labels.label(carrier(port), &current);
    sockaddr_in6 replaced;
    // Copied out before the next label call, since find returns a pointer into the labels and the
    // entry behind it is about to be replaced.
    std::memcpy(&replaced, labels.find(carrier(1))->remote.addr, sizeof replaced);
    // Port 100 must be new to the table, so this relies on the bound being no more than 100.
    labels.label(carrier(100), &current);
    EXPECT_EQ(labels.carrier_of(current), carrier(0));
    EXPECT_FALSE(labels.find(carrier(1)));
    const auto* relabelled = labels.find(carrier(100));
    ASSERT_TRUE(relabelled);
    EXPECT_NE(0, std::memcmp(&replaced, relabelled->remote.addr, sizeof replaced))
        << "what the transport keeps of the replaced path must not pass to the new carrier";
}

} // namespace
} // namespace platform::quic
