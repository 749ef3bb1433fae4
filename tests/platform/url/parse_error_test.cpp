/*
 * Feeds the parser text it must refuse and checks which reason it gives, both as a message and as
 * a typed case with its debug name. The table rows carry an optional base, since some refusals
 * depend on whether there is one and of what sort.
 */
#include "platform/url/parse_error.hpp"
#include "platform/url/url.hpp"

#include <gtest/gtest.h>

namespace platform::url {
namespace {

TEST(ParseError, NamesTheReasonTheParserRefusedTheText) {
    struct Case {
        std::string_view input;
        std::string_view base;
        std::string_view message;
    };
    // Ports end at 65535, and a twenty-digit one must be refused, not wrapped. A last label that
    // is a number makes the whole host IPv4, so example.123 fails as an address. "a%25b" decodes
    // to "a%b", and a percent sign is forbidden in a domain. In foo: a backslash ends no host, so
    // it counts as a bad host character.
    const Case cases[] = {
        {"example.com", "", "relative URL without a base"},
        {"", "", "relative URL without a base"},
        {"x", "mailto:a", "relative URL with a cannot-be-a-base base"},
        {"http://", "", "empty host"},
        {"http://user@/", "", "empty host"},
        {"http://:80/", "", "empty host"},
        {"http://a\xE2\x80\x8D"
         "b/",
         "", "invalid international domain name"},
        {"http://%FF/", "", "invalid international domain name"},
        {"http://h:65536/", "", "invalid port number"},
        {"http://h:8a/", "", "invalid port number"},
        {"foo://h:99999999999999999999/", "", "invalid port number"},
        {"http://1.2.3.256/", "", "invalid IPv4 address"},
        {"http://09.1/", "", "invalid IPv4 address"},
        {"http://example.123/", "", "invalid IPv4 address"},
        {"http://1.2.3.4.5/", "", "invalid IPv4 address"},
        {"http://[::1/", "", "invalid IPv6 address"},
        {"http://[1::2::3]/", "", "invalid IPv6 address"},
        {"http://[1:2:3:4:5:6:7:8:9]/", "", "invalid IPv6 address"},
        {"http://[::1.2.3.04]/", "", "invalid IPv6 address"},
        {"foo://[x]/", "", "invalid IPv6 address"},
        {"http://a b/", "", "invalid domain character"},
        {"http://a<b/", "", "invalid domain character"},
        {"http://a%25b/", "", "invalid domain character"},
        {"foo://a<b/", "", "invalid domain character"},
        {"foo://h\\a/", "", "invalid domain character"},
    };
    for (const auto& c : cases) {
        // An empty base column means no base: the optional stays empty and the parser gets a null
        // pointer.
        std::optional<Url> base;
        if (!c.base.empty()) {
            auto parsed = Url::parse(c.base);
            ASSERT_TRUE(parsed.has_value()) << c.base;
            base = std::move(*parsed);
        }
        const auto url = Url::parse(c.input, base ? &*base : nullptr);
        // Fatal, because the next line reads the error, which exists only if parsing failed.
        ASSERT_FALSE(url.has_value()) << c.input << " gave " << url->href();
        EXPECT_EQ(url.error().message(), c.message) << c.input;
    }
}

TEST(ParseError, DebugFormNamesTheCase) {
    const auto url = Url::parse("https://relay.example:70000/");
    ASSERT_FALSE(url.has_value());
    // 70000 is above 65535, so the port is what fails here.
    EXPECT_TRUE(url.error().is<InvalidPortNumber>());
    EXPECT_EQ(url.error().debug(), "InvalidPortNumber");
}

} // namespace
} // namespace platform::url
