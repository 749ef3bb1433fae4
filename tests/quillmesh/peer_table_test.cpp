/*
 * Drives a PeerTable with made-up times passed in as arguments, so silence and expiry are tested
 * without waiting. The palette lookups and the random key draw are tested beside it, and they
 * share one range: keys run from 1 up to the size of the table.
 */
#include "quillmesh/palette.hpp"
#include "quillmesh/peer_table.hpp"
#include "quillmesh/random_pick.hpp"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace quillmesh;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(PeerTable, APeerSilentForTheWholeIntervalGoesOfflineAndComesBackWhenHeard) {
    PeerTable table({1, 1});
    const WallClock::time_point start{seconds(1000)};
    table.heard("aa", {"Ada", 2, 3}, start);
    table.heard("bb", {"Bo", 4, 5}, start + milliseconds(1));
    // At this moment "aa" has been silent for exactly 4 s and "bb" for 3.999 s. Only the first
    // goes offline, so the limit itself counts as silent.
    table.mark_silent_offline(start + seconds(4));
    EXPECT_FALSE(table.peers().at("aa").online);
    EXPECT_TRUE(table.peers().at("bb").online);
    EXPECT_EQ(table.peers().at("bb"), (Peer{"Bo", 4, 5, start + milliseconds(1), true}));
    table.heard("aa", {"Ada", 2, 3}, start + seconds(5));
    EXPECT_TRUE(table.peers().at("aa").online);
}

TEST(PeerTable, KeepsABoundedNumberOfOfflinePeersDroppingTheOldest) {
    PeerTable table({1, 1});
    const WallClock::time_point start{seconds(1000)};
    const std::size_t extra = 3;
    // Peers are heard one second apart, so "gone0" is the oldest and a higher number means heard
    // later.
    for (std::size_t i = 0; i < PeerTable::max_offline_peers + extra; ++i)
        table.heard("gone" + std::to_string(i), {}, start + seconds(i));
    // The last "gone" peer was heard at start + max_offline_peers + 2 s, 11 s before this time, so
    // all of them are offline by then.
    const auto later = start + seconds(PeerTable::max_offline_peers + extra + 10);
    table.heard("here", {}, later);
    table.mark_silent_offline(later);
    const auto peers = table.peers();
    // The bound covers offline peers alone; "here" is online and comes on top of it.
    EXPECT_EQ(peers.size(), PeerTable::max_offline_peers + 1);
    EXPECT_TRUE(peers.at("here").online);
    for (std::size_t i = 0; i < extra; ++i)
        EXPECT_FALSE(peers.contains("gone" + std::to_string(i))) << i;
    // With three too many, gone0 to gone2 are dropped and gone3 is the oldest one kept.
    EXPECT_TRUE(peers.contains("gone" + std::to_string(extra)));
}

TEST(Palette, LookupsOutsideTheTablesGiveTheDefaults) {
    EXPECT_EQ(get_color(1), platform::terminal::Rgb::from_hex(0xFFFACD));
    EXPECT_EQ(get_color(46), platform::terminal::Rgb::from_hex(0x7CFC00));
    EXPECT_EQ(get_emoji(31), "\U0001F435");
    EXPECT_EQ(get_emoji(27), "\U0001F43B\u200D\u2744\uFE0F");
    for (const std::int64_t key :
         {std::int64_t{0}, std::int64_t{-1}, color_count + 1, INT64_MAX, INT64_MIN}) {
        EXPECT_FALSE(get_color(key)) << key;
        EXPECT_EQ(get_emoji(key), "") << key;
    }
    EXPECT_EQ(get_emoji(emoji_count + 1), "");
}

TEST(RandomKey, DrawsEveryKeyOfTheTableTheHighestIncluded) {
    std::set<std::int64_t> drawn;
    // Enough draws to make a missed key practically impossible if they are even: with 100 keys,
    // one given key is missed with a chance of 0.99^20000, about e^-201.
    for (int i = 0; i < 20000; ++i) {
        const auto key = random_key(color_count);
        ASSERT_GE(key, 1);
        ASSERT_LE(key, color_count);
        drawn.insert(key);
    }
    EXPECT_EQ(drawn.size(), static_cast<std::size_t>(color_count));
}

} // namespace
