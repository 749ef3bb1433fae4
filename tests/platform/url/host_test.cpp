/*
 * Parses whole URLs and checks the host that comes out: its kind, its normalised text and the
 * numeric value of an address. The table tests pass their rows through host_of, which records a
 * failed parse and hands back an empty host, so one bad row does not stop the rest.
 */
#include "platform/url/host.hpp"
#include "platform/url/url.hpp"

#include <gtest/gtest.h>

namespace platform::url {
namespace {

Host host_of(std::string_view input) {
    const auto url = Url::parse(input);
    EXPECT_TRUE(url.has_value()) << input << ": " << url.error().message();
    if (!url || !url->host()) {
        ADD_FAILURE() << input << " has no host";
        return Host::empty();
    }
    return *url->host();
}

TEST(Host, ReadsEveryIpv4Form) {
    struct Case {
        std::string_view input;
        std::string_view text;
        Ipv4Address address;
    };
    // The last part fills the bytes left over: in 192.168.257 it covers two, and 257 is 0x0101,
    // hence .1.1. A leading 0 means octal (0177 is 127), and percent escapes are decoded before
    // the number is read.
    const Case cases[] = {
        {"http://127.0.0.1/", "127.0.0.1", 0x7F000001},
        {"http://0x7f.1/", "127.0.0.1", 0x7F000001},
        {"http://0177.0.0.1/", "127.0.0.1", 0x7F000001},
        {"http://2130706433/", "127.0.0.1", 0x7F000001},
        {"http://192.168.257/", "192.168.1.1", 0xC0A80101},
        {"http://1.2.3.4./", "1.2.3.4", 0x01020304},
        {"http://0X0/", "0.0.0.0", 0},
        {"http://%31%32%37.1/", "127.0.0.1", 0x7F000001},
        {"http://255.255.255.255/", "255.255.255.255", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        const Host host = host_of(c.input);
        EXPECT_EQ(host.kind(), HostKind::Ipv4) << c.input;
        EXPECT_EQ(host.text(), c.text) << c.input;
        EXPECT_EQ(host.ipv4_address(), c.address) << c.input;
    }
}

TEST(Host, CompressesTheFirstLongestRunOfZerosInIpv6) {
    struct Case {
        std::string_view input;
        std::string_view text;
    };
    // The longer run wins (three zeros over two), the first wins a tie, and a single zero stays
    // written out. An embedded IPv4 tail becomes two hex pieces: 192.0 is c000, 2.1 is 201.
    const Case cases[] = {
        {"http://[0:0:0:0:0:0:0:1]/", "[::1]"},
        {"http://[::]/", "[::]"},
        {"http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
        {"http://[1:0:0:2:0:0:3:4]/", "[1::2:0:0:3:4]"},
        {"http://[1:2:3:4:5:6:7:0]/", "[1:2:3:4:5:6:7:0]"},
        {"http://[1:0::]/", "[1::]"},
        {"http://[ABCD::0DEF]/", "[abcd::def]"},
        {"http://[::ffff:192.0.2.1]/", "[::ffff:c000:201]"},
        {"foo://[::1]/", "[::1]"},
    };
    for (const auto& c : cases) {
        const Host host = host_of(c.input);
        EXPECT_EQ(host.kind(), HostKind::Ipv6) << c.input;
        EXPECT_EQ(host.text(), c.text) << c.input;
    }
    const Ipv6Address loopback{0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(host_of("http://[::1]").ipv6_address(), loopback);
}

TEST(Host, MapsInternationalDomainsToAscii) {
    struct Case {
        std::string_view input;
        std::string_view text;
    };
    // The literal with U+3002, which counts as a dot, is split because "\x82b" would read as one
    // hex escape.
    const Case cases[] = {
        {"http://Bücher.example/", "xn--bcher-kva.example"},
        {"http://faß.de/", "xn--fa-hia.de"},
        {"http://%E2%98%83.net/", "xn--n3h.net"},
        {"http://\xEF\xBC\xA5\xEF\xBC\xB8.com/", "ex.com"},
        {"http://a\xE3\x80\x82"
         "b/",
         "a.b"},
        {"http://XN--BCHER-KVA.example/", "xn--bcher-kva.example"},
        {"http://ex%41mple.com/", "example.com"},
    };
    for (const auto& c : cases) {
        const Host host = host_of(c.input);
        EXPECT_EQ(host.kind(), HostKind::Domain) << c.input;
        EXPECT_EQ(host.text(), c.text) << c.input;
    }
}

TEST(Host, TellsItsKind) {
    // A scheme that is not special keeps case and escapes as written; non-ASCII is still
    // percent-encoded.
    EXPECT_EQ(host_of("foo://Ex%41mple/").kind(), HostKind::Opaque);
    EXPECT_EQ(host_of("foo://Ex%41mple/").text(), "Ex%41mple");
    EXPECT_EQ(host_of("foo://é/").text(), "%C3%A9");
    // An empty host is a host of its own kind, not an absent one, or host_of would fail here.
    EXPECT_EQ(host_of("file:///x").kind(), HostKind::Empty);
    EXPECT_EQ(host_of("foo:///x").kind(), HostKind::Empty);
    EXPECT_EQ(host_of("http://example.com/").ipv4_address(), std::nullopt);
    EXPECT_EQ(host_of("http://1.2.3.4/").ipv6_address(), std::nullopt);
}

} // namespace
} // namespace platform::url
