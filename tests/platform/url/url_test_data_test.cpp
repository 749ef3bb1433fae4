// The parser against the shared URL test data: each case parses to the components the data gives,
// or fails where the data says it fails, except the few listed below, where the data and the
// standard the parser follows part ways.

#include "platform/url/url.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

namespace platform::url {
namespace {

// The domain to ASCII of the URL standard runs UTS #46 ToASCII on every label that begins with
// "xn--", without ignoring bad Punycode, and the decoded label must then hold only code points
// that UTS #46 keeps as they are. The data expects these ASCII labels kept as written.
constexpr std::string_view decodes_to_mapped =
    "\"pokxncvks\" decodes to U+3253 U+32CE U+32CD U+32D3 U+32D5 U+32D8, which UTS #46 maps to "
    "other text rather than keeps, so the ACE label is not valid";
constexpr std::string_view decodes_to_nothing =
    "\"xn--\" has no Punycode after its prefix and decodes to an empty label, which UTS #46 "
    "refuses";

struct Deviation {
    std::string_view input;
    std::string_view reason;
};

// Each of these parses in the data and is refused as an invalid international domain name here.
constexpr Deviation deviations[] = {
    {"http://a.b.c.xn--pokxncvks", decodes_to_mapped},
    {"http://10.0.0.xn--pokxncvks", decodes_to_mapped},
    {"http://a.b.c.XN--pokxncvks", decodes_to_mapped},
    {"http://a.b.c.Xn--pokxncvks", decodes_to_mapped},
    {"http://10.0.0.XN--pokxncvks", decodes_to_mapped},
    {"http://10.0.0.xN--pokxncvks", decodes_to_mapped},
    {"file://xn--/p", decodes_to_nothing},
    {"https://xn--/", decodes_to_nothing},
};

const Deviation* deviation_of(std::string_view input) {
    for (const auto& deviation : deviations)
        if (deviation.input == input)
            return &deviation;
    return nullptr;
}

nlohmann::json load_cases() {
    std::ifstream file(URL_TEST_DATA);
    if (!file)
        return nullptr;
    return nlohmann::json::parse(file);
}

// The components of a parsed URL named as the data names them.
nlohmann::json components_of(const Url& url) {
    const std::string hostname = url.host() ? url.host()->text() : "";
    const std::string port = url.port() ? std::to_string(*url.port()) : "";
    const auto prefixed = [](std::string_view prefix, const std::optional<std::string>& part) {
        return part && !part->empty() ? std::string(prefix) + *part : std::string();
    };
    return {
        {"href", url.href()},
        {"protocol", url.scheme() + ":"},
        {"username", url.username()},
        {"password", url.password()},
        {"host", port.empty() ? hostname : hostname + ":" + port},
        {"hostname", hostname},
        {"port", port},
        {"pathname", url.path()},
        {"search", prefixed("?", url.query())},
        {"hash", prefixed("#", url.fragment())},
    };
}

// Parses a case's input against its base, as the data's own harness does.
Result<Url, ParseError> parse_case(const nlohmann::json& test) {
    if (!test.contains("base") || test["base"].is_null())
        return Url::parse(test["input"].get<std::string>());
    const auto base = Url::parse(test["base"].get<std::string>());
    if (!base)
        return std::unexpected(base.error());
    return Url::parse(test["input"].get<std::string>(), &*base);
}

TEST(UrlTestData, EveryCaseParsesAsTheDataSaysOrIsAListedDeviation) {
    const auto cases = load_cases();
    ASSERT_TRUE(cases.is_array() && !cases.empty()) << "cannot read " << URL_TEST_DATA;
    std::set<std::string_view> deviated;
    for (const auto& test : cases) {
        if (!test.is_object()) // the data's comments
            continue;
        const auto input = test["input"].get<std::string>();
        const bool fails = test.value("failure", false);
        const auto url = parse_case(test);
        if (const auto* deviation = deviation_of(input)) {
            EXPECT_FALSE(fails) << input;
            EXPECT_FALSE(url.has_value()) << input << " parses now: drop its deviation";
            if (!url && url.error().is<InvalidInternationalDomainName>())
                deviated.insert(deviation->input);
            continue;
        }
        if (fails) {
            EXPECT_FALSE(url.has_value()) << input << " parses to " << url->href();
            continue;
        }
        if (!url) {
            ADD_FAILURE() << input << ": " << url.error().message();
            continue;
        }
        for (const auto& [name, value] : components_of(*url).items())
            EXPECT_EQ(value, test.at(name)) << name << " of " << input;
    }
    for (const auto& deviation : deviations)
        EXPECT_TRUE(deviated.contains(deviation.input))
            << deviation.input << " is no longer in the data, or is refused otherwise";
}

} // namespace
} // namespace platform::url
