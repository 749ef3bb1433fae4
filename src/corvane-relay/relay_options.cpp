/*
 * Turns the command line into a `RelayOptions`, or into a text that says what is wrong, and prints
 * nothing itself. The loop first gathers the raw option strings; rules that span options are
 * checked once it has seen them all, and only then is the listen text split into address and port.
 * TLS files are passed on as paths without being opened. Parsing uses getopt's global state, so
 * calls must not overlap.
 */
#include "corvane-relay/relay_options.hpp"

#include <charconv>
#include <getopt.h>
#include <string_view>

namespace corvane_relay {
namespace {

const char* const listen_option = "listen";
const char* const cert_option = "cert-file";
const char* const key_option = "key-file";

struct ListenAddress {
    boost::asio::ip::address address;
    std::uint16_t port = 0;
};

/// "ADDR:PORT", with an IPv6 address in brackets.
platform::Result<ListenAddress, std::string> parse_listen(std::string_view text) {
    // The last colon splits, so "[::1]:443" gives "[::1]" and "443".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::unexpected("-listen takes ADDR:PORT, not \"" + std::string(text) + "\"");
    auto host = text.substr(0, colon);
    const auto port_text = text.substr(colon + 1);
    // The size test comes first because ":80" leaves an empty host, which has no front or back.
    const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (bracketed)
        host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos)
        return std::unexpected("an IPv6 address goes in brackets: [" + std::string(host) + "]");
    boost::system::error_code error;
    ListenAddress listen{boost::asio::ip::make_address(std::string(host), error), 0};
    if (error)
        return std::unexpected("\"" + std::string(host) + "\" is no IP address");
    if (bracketed && !listen.address.is_v6())
        return std::unexpected("only an IPv6 address goes in brackets, not " + std::string(host));
    const auto [end, parse_error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), listen.port);
    // "65536" is out of range for the 16-bit port, and "80x" stops before the end; both are
    // refused, while 0 passes.
    if (port_text.empty() || parse_error != std::errc() ||
        end != port_text.data() + port_text.size())
        return std::unexpected("\"" + std::string(port_text) + "\" is no port from 0 to 65535");
    return listen;
}

} // namespace

const char* const usage =
    "usage: corvane-relay -listen ADDR:PORT [-cert-file FILE -key-file FILE]\n";

platform::Result<RelayOptions, std::string> parse_options(int argc, char** argv) {
    const option options[] = {
        {listen_option, required_argument, nullptr, 'l'},
        {cert_option, required_argument, nullptr, 'c'},
        {key_option, required_argument, nullptr, 'k'},
        {nullptr, 0, nullptr, 0},
    };
    std::optional<std::string> listen, cert_file, key_file;
    // Starts the scan at the first argument, even if getopt ran before.
    optind = 1;
    opterr = 0; // the caller prints one message of its own
    for (int found, at = 0; (found = getopt_long_only(argc, argv, "", options, &at)) != -1;) {
        // Anything but 'l' or 'c' lands on `key_file`, so the check below must come before `value`
        // is used.
        auto* value = found == 'l' ? &listen : found == 'c' ? &cert_file : &key_file;
        if (found != 'l' && found != 'c' && found != 'k')
            return std::unexpected(std::string("unknown option or missing value: ") +
                                   argv[optind - 1]);
        // The later value would silently win over the earlier.
        if (value->has_value())
            return std::unexpected(std::string("-") + options[at].name + " is given twice");
        *value = optarg;
    }
    if (optind < argc)
        return std::unexpected(std::string("unexpected argument: ") + argv[optind]);
    if (!listen)
        return std::unexpected(std::string("-listen is required"));
    // Setting `tls` below reads both paths after testing only `cert_file`, and relies on this
    // check.
    if (cert_file.has_value() != key_file.has_value())
        return std::unexpected(std::string("-cert-file and -key-file go together"));
    const auto address = parse_listen(*listen);
    if (!address)
        return std::unexpected(address.error());
    RelayOptions parsed{address->address, address->port, std::nullopt};
    if (cert_file)
        parsed.tls = platform::relay::RelayTlsFiles{*cert_file, *key_file};
    return parsed;
}

} // namespace corvane_relay
