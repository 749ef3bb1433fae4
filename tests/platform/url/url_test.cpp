/*
 * Checks how URLs are normalised, resolved against a base, split into components and compared. The
 * table tests go through expect_serialisation, which parses an input, compares the result with the
 * expected text and parses that result again, so the expected forms must also be stable. Tests
 * with a base parse it first and pass its address, so it has to outlive the call.
 */
#include "platform/url/url.hpp"

#include <gtest/gtest.h>

namespace platform::url {
namespace {

// One row: the text to parse and the serialisation it must give.
struct Case {
    std::string_view input;
    std::string_view href;
};

// Parses `input`, expects `href`, and expects that serialisation to parse back to itself.
void expect_serialisation(const Case& c, const Url* base = nullptr) {
    const auto url = Url::parse(c.input, base);
    // A fatal failure leaves just this helper, so a calling loop goes on with its next row.
    ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error().message();
    EXPECT_EQ(url->href(), c.href) << c.input;
    // Parsed without the base on purpose: a serialised URL must stand alone, even if it came from
    // a relative reference.
    const auto again = Url::parse(url->href());
    ASSERT_TRUE(again.has_value()) << url->href();
    EXPECT_EQ(again->href(), url->href());
}

TEST(Url, NormalisesSpecialSchemes) {
    // A default port is dropped after its value is read, so 00080 goes too, while port 0 stays.
    // Tabs and newlines vanish from inside the text, and spaces and control characters from its
    // ends. "%2e%2E" counts as "..": in /a/%2e%2E/b/. it removes a, and the final dot leaves a
    // trailing slash, giving /b/.
    const Case cases[] = {
        {"HTTPS://Example.COM", "https://example.com/"},
        {"http://example.com:80/a", "http://example.com/a"},
        {"https://example.com:8443", "https://example.com:8443/"},
        {"ws://h:80/", "ws://h/"},
        {"wss://h:443", "wss://h/"},
        {"ftp://h:21/x", "ftp://h/x"},
        {"http://h:00080/", "http://h/"},
        {"http://h:/", "http://h/"},
        {"http://h:0/", "http://h:0/"},
        {"http:\\\\h\\a\\b", "http://h/a/b"},
        {"http:h", "http://h/"},
        {" \x01http://h/a\tb\nc ", "http://h/abc"},
        {"http://h/a/./b/../c", "http://h/a/c"},
        {"http://h/a/%2e%2E/b/.", "http://h/b/"},
        {"http://:@h/", "http://h/"},
    };
    for (const auto& c : cases) {
        expect_serialisation(c);
    }
}

TEST(Url, KeepsNonSpecialSchemesAsWritten) {
    // Host case is kept and 1.2.3.4.5 is no bad address here, as hosts of these schemes are
    // opaque. In an opaque path an inner space stays, but one right before the query is encoded.
    const Case cases[] = {
        {"foo://Host/Path", "foo://Host/Path"},
        {"foo:/a/../b", "foo:/b"},
        {"foo://", "foo://"},
        {"mailto:User@Example.com", "mailto:User@Example.com"},
        {"data:text/plain,a b", "data:text/plain,a b"},
        {"sc:opaque ?q", "sc:opaque%20?q"},
        {"foo://[::1]:99/", "foo://[::1]:99/"},
        {"foo://1.2.3.4.5/", "foo://1.2.3.4.5/"},
        // A path that starts with an empty segment keeps "/." so it does not read back as a host.
        {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
    };
    for (const auto& c : cases) {
        expect_serialisation(c);
    }
}

TEST(Url, PercentEncodesEachComponentWithItsOwnSet) {
    // The single quote is encoded in the query of a special scheme but not in that of foo. The
    // last @ ends the credentials, so the earlier one in "p@ss" becomes %40. A malformed escape
    // such as %zz is left alone, and the stray byte FF turns into U+FFFD, encoded as %EF%BF%BD.
    const Case cases[] = {
        {"http://h/ä?ö#ü", "http://h/%C3%A4?%C3%B6#%C3%BC"},
        {"http://h/a b`{}^?\"<>", "http://h/a%20b%60%7B%7D%5E?%22%3C%3E"},
        {"http://h/?'", "http://h/?%27"},
        {"foo://h/?'", "foo://h/?'"},
        {"http://h/#a b`<", "http://h/#a%20b%60%3C"},
        {"http://h/%zz%41", "http://h/%zz%41"},
        {"http://a b:c;d@h/", "http://a%20b:c%3Bd@h/"},
        {"http://user:p@ss@h/", "http://user:p%40ss@h/"},
        {"foo://ex%41/", "foo://ex%41/"},
        {"http://h/\xFF", "http://h/%EF%BF%BD"},
    };
    for (const auto& c : cases) {
        expect_serialisation(c);
    }
}

TEST(Url, ResolvesRelativeReferencesAgainstABase) {
    const auto base = Url::parse("http://user:pw@h:8080/a/b/c?q#f");
    ASSERT_TRUE(base.has_value());
    // Going up stops at the root, however many ".." there are. An empty reference keeps the base's
    // query but drops its fragment. "http:x" shares the base's special scheme and so is relative,
    // whereas "https:x" does not and takes x as its host. A new host also sheds the base's
    // credentials and port.
    const Case cases[] = {
        {"d", "http://user:pw@h:8080/a/b/d"},
        {"../d", "http://user:pw@h:8080/a/d"},
        {"../../../../d", "http://user:pw@h:8080/d"},
        {"/d", "http://user:pw@h:8080/d"},
        {"//other/x", "http://other/x"},
        {"\\\\other\\y", "http://other/y"},
        {"?z", "http://user:pw@h:8080/a/b/c?z"},
        {"#g", "http://user:pw@h:8080/a/b/c?q#g"},
        {"", "http://user:pw@h:8080/a/b/c?q"},
        {"http:x", "http://user:pw@h:8080/a/b/x"},
        {"https:x", "https://x/"},
    };
    for (const auto& c : cases) {
        expect_serialisation(c, &*base);
    }

    const auto non_special = Url::parse("foo://h/a/b");
    ASSERT_TRUE(non_special.has_value());
    expect_serialisation({"c", "foo://h/a/c"}, &*non_special);
    // Outside the special schemes a backslash is an ordinary path character, so this is a relative
    // name and not a path from the root.
    expect_serialisation({"\\c", "foo://h/a/\\c"}, &*non_special);

    // A base with an opaque path can resolve nothing but a fragment; its path and query are
    // carried over.
    const auto opaque = Url::parse("mailto:x?y");
    ASSERT_TRUE(opaque.has_value());
    expect_serialisation({"#frag", "mailto:x?y#frag"}, &*opaque);
}

TEST(Url, ParsesFileUrls) {
    // The host localhost becomes the empty host. A drive letter is never removed by "..", so
    // C:/a/../../b ends at C:/b, and "C|" is read as a drive even where a host would stand.
    const Case cases[] = {
        {"file:", "file:///"},
        {"file://localhost/etc", "file:///etc"},
        {"file://HOST/share", "file://host/share"},
        {"file:///C:/a/../../b", "file:///C:/b"},
        {"file:c:\\x", "file:///c:/x"},
        {"file://C|/x", "file:///C:/x"},
    };
    for (const auto& c : cases) {
        expect_serialisation(c);
    }

    const auto drive = Url::parse("file:///C:/b/c");
    ASSERT_TRUE(drive.has_value());
    // A path from the root still keeps the base's drive.
    expect_serialisation({"/d", "file:///C:/d"}, &*drive);
    // The first ".." removes b, and the other two stop at the drive.
    expect_serialisation({"..\\..\\..\\e", "file:///C:/e"}, &*drive);
    const auto plain = Url::parse("file://server/dir/f?q");
    ASSERT_TRUE(plain.has_value());
    expect_serialisation({"g", "file://server/dir/g"}, &*plain);
    expect_serialisation({"//other/g", "file://other/g"}, &*plain);
}

TEST(Url, GivesItsComponents) {
    const auto url = Url::parse("https://u:p@h:8443/a/b?q=1#f");
    ASSERT_TRUE(url.has_value());
    // Components come without their delimiters: no colon after the scheme, no "?" or "#" before
    // query and fragment.
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->username(), "u");
    EXPECT_EQ(url->password(), "p");
    ASSERT_TRUE(url->host().has_value());
    EXPECT_EQ(url->host()->text(), "h");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a/b");
    EXPECT_FALSE(url->has_opaque_path());
    EXPECT_EQ(url->query(), "q=1");
    EXPECT_EQ(url->fragment(), "f");

    const auto bare = Url::parse("http://h:80");
    ASSERT_TRUE(bare.has_value());
    // A default port reads as absent, even when the input spelled it out.
    EXPECT_EQ(bare->port(), std::nullopt);
    EXPECT_EQ(bare->path(), "/");
    EXPECT_EQ(bare->query(), std::nullopt);
    EXPECT_EQ(bare->fragment(), std::nullopt);

    // A delimiter with nothing after it gives an empty component, which differs from the absent
    // one above.
    const auto empty_query = Url::parse("http://h/?#");
    ASSERT_TRUE(empty_query.has_value());
    EXPECT_EQ(empty_query->query(), "");
    EXPECT_EQ(empty_query->fragment(), "");

    const auto opaque = Url::parse("mailto:someone@example.com");
    ASSERT_TRUE(opaque.has_value());
    EXPECT_TRUE(opaque->has_opaque_path());
    EXPECT_EQ(opaque->host(), std::nullopt);
    EXPECT_EQ(opaque->path(), "someone@example.com");
}

TEST(Url, EqualsByItsSerialisation) {
    const auto a = Url::parse("HTTP://H:80");
    const auto b = Url::parse("http://h/");
    const auto c = Url::parse("http://h/x");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
}

} // namespace
} // namespace platform::url
