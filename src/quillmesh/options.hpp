#pragma once

// The command line, each option with one leading dash:
//
//   quillmesh [-data DIR] [-network HEX] [-topic HEX] [-new] [-relay URL] [-peer HEX]
//
// Values are taken as text here; whether they make a network, a topic or a key is for the node's
// set-up to say, with the rest of its failures.

#include <string>
#include <variant>
#include <vector>

namespace quillmesh {

struct Options {
    std::string data;
    std::string network;
    std::string topic;
    bool new_topic = false;
    std::string relay;
    std::string peer;
};

/// "-h" or "-help" was given: the summary is all that is asked for.
struct HelpAsked {};
/// What is wrong with the command line, for the user.
struct Complaint {
    std::string text;
};

using ParsedOptions = std::variant<Options, HelpAsked, Complaint>;

/// Reads the program's arguments, `argv[0]` being its name. A later value of an option replaces
/// an earlier one.
ParsedOptions parse_options(const std::vector<std::string>& arguments);

/// Every option with its value, usage text and default, one option to two lines.
std::string usage_summary();

} // namespace quillmesh
