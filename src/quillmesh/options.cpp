/*
 * Turns the program's arguments into an Options value, a request for help or a complaint, and
 * builds the help text. One table of text options drives the getopt table, the storing of values,
 * the missing-value message and the summary; "-new" is handled apart because it is a flag. Parsing
 * starts from defaults(), so an option that is not given keeps the default the summary prints.
 */
#include "quillmesh/options.hpp"

#include "quillmesh/defaults.hpp"

#include <array>
#include <fmt/format.h>
#include <getopt.h>
#include <optional>
#include <string_view>

namespace quillmesh {
namespace {

// These are the values getopt hands back. They start at 1 and stay small, so none can be mistaken
// for its own results -1, ':' and '?'.
enum OptionId : int { data_id = 1, network_id, topic_id, new_id, relay_id, peer_id, help_id };

struct TextOption {
    OptionId id;
    const char* name;
    const char* usage;
    // The member the value is stored in, and from which the summary reads the default.
    std::string Options::* field;
};

// usage_summary picks entries by position, so a reordering here has to be followed there.
const std::array<TextOption, 5> text_options = {{
    {data_id, "data", "Data directory", &Options::data},
    {network_id, "network", "Join network", &Options::network},
    {topic_id, "topic", "Join topic", &Options::topic},
    {relay_id, "relay", "Relay URL", &Options::relay},
    {peer_id, "peer", "Connect to remote peer", &Options::peer},
}};
constexpr const char* new_name = "new";
constexpr const char* new_usage = "Create new topic";

// Filled by position in the order of Options' members; all but one are strings, so a swapped pair
// would still compile.
Options defaults() {
    return {
        default_data_dir, default_network_hex(), default_topic_hex(), false, default_relay_url, ""};
}

/// The boolean texts a flag takes after "=".
std::optional<bool> parse_bool(std::string_view text) {
    for (const auto yes : {"1", "t", "T", "true", "TRUE", "True"})
        if (text == yes)
            return true;
    for (const auto no : {"0", "f", "F", "false", "FALSE", "False"})
        if (text == no)
            return false;
    // Any other text, such as "yes" or "tRUE", is neither and becomes a complaint in
    // parse_options.
    return std::nullopt;
}

} // namespace

std::string usage_summary() {
    const Options standard = defaults();
    std::string summary = "Usage of quillmesh:\n";
    const auto add_text = [&](const TextOption& option) {
        summary += fmt::format("  -{} string\n    \t{} (default \"{}\")\n", option.name,
                               option.usage, standard.*option.field);
    };
    // Alphabetical, as a reader looks an option up.
    add_text(text_options[0]);
    // The summary runs data, network, new, peer, relay, topic, hence the indexes 0, 1, then 4, 3,
    // 2 around the flag.
    add_text(text_options[1]);
    summary += fmt::format("  -{}\n    \t{} (default false)\n", new_name, new_usage);
    add_text(text_options[4]);
    add_text(text_options[3]);
    add_text(text_options[2]);
    return summary;
}

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
    std::vector<option> table;
    for (const auto& text : text_options)
        table.push_back({text.name, required_argument, nullptr, text.id});
    // An optional value is only taken after "=": "-new=false" is a value, while in "-new false"
    // the second word ends the options and is reported as unexpected.
    table.push_back({new_name, optional_argument, nullptr, new_id});
    table.push_back({"h", no_argument, nullptr, help_id});
    table.push_back({"help", no_argument, nullptr, help_id});
    // getopt finds the table's end by this all-zero entry.
    table.push_back({nullptr, 0, nullptr, 0});

    // getopt permutes what it is given; a copy keeps the caller's arguments as they were.
    std::vector<std::string> copies = arguments;
    // These pointers reach into the strings of `copies`, which must not grow or shrink until
    // parsing is over.
    std::vector<char*> argv;
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());

    Options parsed = defaults();
    optind = 0; // also resets getopt's state left by an earlier parse
    opterr = 0; // the complaint is ours
    // "+" stops at the first argument that is no option; ":" tells a missing value apart.
    for (int found;
         (found = getopt_long_only(argc, argv.data(), "+:", table.data(), nullptr)) != -1;) {
        // Help ends the parse at once: a mistake before it is reported instead, one after it is
        // never seen.
        if (found == help_id)
            return HelpAsked{};
        if (found == new_id) {
            if (optarg == nullptr) {
                parsed.new_topic = true;
                continue;
            }
            const auto value = parse_bool(optarg);
            if (!value)
                return Complaint{
                    fmt::format("invalid boolean value \"{}\" for -{}", optarg, new_name)};
            parsed.new_topic = *value;
            continue;
        }
        bool known = false;
        for (const auto& text : text_options) {
            if (found == text.id) {
                // Copied into a string here, since optarg points into `copies`, which ends with
                // this call.
                parsed.*text.field = optarg;
                known = true;
            }
        }
        if (known)
            continue;
        // For a missing value getopt leaves the option's id in optopt. The flag needs no look-up,
        // as it can stand without a value.
        if (found == ':') {
            for (const auto& text : text_options)
                if (optopt == text.id)
                    return Complaint{fmt::format("flag needs an argument: -{}", text.name)};
        }
        // optind has already moved past the argument at fault, so the one before it is quoted as
        // the user typed it.
        return Complaint{fmt::format("flag provided but not defined: {}", argv[optind - 1])};
    }
    // Nothing was permuted because of "+", so optind is also the right index into the caller's own
    // list.
    if (optind < argc)
        return Complaint{fmt::format("unexpected argument: {}", arguments[optind])};
    return parsed;
}

} // namespace quillmesh
