/*
 * Pins down how a URL or plain path becomes connection options, and which texts are refused with
 * which message. The scheme is optional, and the `mode` parameter chooses read-only, creation or
 * memory.
 */
#include "platform/sql/connect_options.hpp"

#include <gtest/gtest.h>

namespace platform::sql {
namespace {

TEST(ConnectOptions, ReadsTheUrlForms) {
    struct Case {
        std::string_view url;
        std::string filename; // empty for memory
        bool read_only;
        bool create;
    };
    const Case cases[] = {
        {"sqlite:///var/db/a.db", "/var/db/a.db", false, false},
        {"sqlite://relative.db", "relative.db", false, false},
        {"sqlite:b.db", "b.db", false, false},
        {"/plain/path.db", "/plain/path.db", false, false},
        {"c.db?mode=ro", "c.db", true, false},
        {"c.db?mode=rwc", "c.db", false, true},
        {"sqlite::memory:", "", false, false},
        {"d.db?mode=memory", "", false, false},
    };
    for (const auto& c : cases) {
        const auto options = ConnectOptions::parse(c.url);
        ASSERT_TRUE(options) << c.url;
        EXPECT_EQ(options->in_memory, c.filename.empty()) << c.url;
        if (!c.filename.empty())
            EXPECT_EQ(options->filename, c.filename) << c.url;
        EXPECT_EQ(options->read_only, c.read_only) << c.url;
        EXPECT_EQ(options->create_if_missing, c.create) << c.url;
    }
    // Two parses of the same memory URL have to give different filenames, which is why the loop
    // above compares no filename for the memory cases.
    EXPECT_NE(ConnectOptions::parse("sqlite::memory:")->filename,
              ConnectOptions::parse("sqlite::memory:")->filename);
}

TEST(ConnectOptions, RefusesWhatItDoesNotKnow) {
    EXPECT_EQ(ConnectOptions::parse("a.db?cache=shared").error().message(),
              "error with configuration: unknown parameter `cache`");
    EXPECT_EQ(ConnectOptions::parse("a.db?mode=wx").error().message(),
              "error with configuration: unknown mode `wx`");
    // With the scheme cut off nothing remains, and an empty name is refused rather than taken as a
    // database in memory.
    EXPECT_EQ(ConnectOptions::parse("sqlite://").error().message(),
              "error with configuration: the url names no database file");
}

} // namespace
} // namespace platform::sql
