/*
 * Feeds argument lists to parse_options and inspects which alternative of the returned variant
 * comes back: the options, a request for help or a complaint with its text. The usage summary is
 * checked separately, by searching for fragments, so their order is not tested.
 */
#include "quillmesh/defaults.hpp"
#include "quillmesh/options.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillmesh;

// Takes the list by value so that a program name can be put in front, where parse_options gets it
// as the first argument.
ParsedOptions parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "quillmesh");
    return parse_options(arguments);
}

TEST(Options, DefaultsAreFixedAndValuesTakeOneOrTwoDashes) {
    const auto standard = std::get<Options>(parse({}));
    EXPECT_EQ(standard.data, ".quillmesh");
    EXPECT_EQ(standard.network.size(), 64u);
    EXPECT_EQ(standard.topic.size(), 64u);
    EXPECT_NE(standard.network, standard.topic);
    EXPECT_EQ(standard.relay, "https://relay.quillmesh.invalid/");
    EXPECT_EQ(standard.peer, "");
    EXPECT_FALSE(standard.new_topic);
    // The same in every build: the hash of a fixed text.
    EXPECT_EQ(standard.network, default_network_hex());

    // A value may follow its flag as the next argument or be joined to it by "=". "-data" comes
    // twice, and the last one wins: "later", not "d".
    const auto given =
        std::get<Options>(parse({"-data", "d", "--peer=ab", "-relay=http://r/", "-new", "-topic",
                                 "t", "-network", "n", "-data", "later"}));
    EXPECT_EQ(given.data, "later");
    EXPECT_EQ(given.peer, "ab");
    EXPECT_EQ(given.relay, "http://r/");
    EXPECT_EQ(given.topic, "t");
    EXPECT_EQ(given.network, "n");
    EXPECT_TRUE(given.new_topic);
    // A boolean flag takes its value only in the joined form here; alone, as "-new" above, it
    // means true.
    EXPECT_FALSE(std::get<Options>(parse({"-new=false"})).new_topic);
    EXPECT_TRUE(std::get<Options>(parse({"-new=1"})).new_topic);
}

TEST(Options, HelpAndBadArgumentsAreToldApart) {
    EXPECT_TRUE(std::holds_alternative<HelpAsked>(parse({"-h"})));
    // Help is still found after another option has taken its value.
    EXPECT_TRUE(std::holds_alternative<HelpAsked>(parse({"-data", "x", "--help"})));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-bogus"}, "flag provided but not defined: -bogus"},
        {{"-data"}, "flag needs an argument: -data"},
        {{"-new=maybe"}, "invalid boolean value \"maybe\" for -new"},
        {{"-peer", "a", "stray"}, "unexpected argument: stray"},
    };
    for (const auto& [arguments, complaint] : cases) {
        const auto parsed = parse(arguments);
        // Stops before the std::get below, which would throw if another alternative were held.
        ASSERT_TRUE(std::holds_alternative<Complaint>(parsed)) << arguments.front();
        EXPECT_EQ(std::get<Complaint>(parsed).text, complaint);
    }
}

TEST(Options, TheSummaryNamesEveryOptionWithItsUsageAndDefault) {
    const auto summary = usage_summary();
    for (const auto* line :
         {"-data string", "Data directory (default \".quillmesh\")", "Join network (default \"",
          "Join topic (default \"", "-new\n", "Create new topic (default false)",
          "Relay URL (default \"https://relay.quillmesh.invalid/\")",
          "Connect to remote peer (default \"\")"})
        EXPECT_NE(summary.find(line), std::string::npos) << line;
}

} // namespace
