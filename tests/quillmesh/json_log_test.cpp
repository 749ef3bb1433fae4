/*
 * Writes records through a JsonLog into a file in a temporary directory, then reads the file back
 * as lines and compares them with the expected text. The same path is opened in two scopes, one
 * after the other, and it is read only once both logs have been destroyed.
 */
#include "quillmesh/board.hpp"
#include "quillmesh/json_log.hpp"
#include "support/temp_dir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>

namespace {

using namespace quillmesh;

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(JsonLog, RecordsAreLinesWithTimeLevelMessageAndAttributesInOrder) {
    test_support::TempDir dir;
    const auto path = dir.file("debug.log");
    {
        auto log = JsonLog::open(path);
        ASSERT_TRUE(log);
        log->write(LogLevel::error, "unable to create node", {{"err", "a\nb \"c\""}});
        // The attribute "msg" repeats the record's own key and both must appear. The byte 0xff is
        // not valid UTF-8, so the file must hold U+FFFD in its place.
        log->write(LogLevel::debug, "unmarshal failed", {{"author", "ab"}, {"msg", "x\xff"}});
    }
    {
        // Appended to, not replaced.
        auto log = JsonLog::open(path);
        log->write(LogLevel::debug, "again");
    }
    const auto lines = lines_of(path);
    ASSERT_EQ(lines.size(), 3u);
    const std::regex time(
        R"re(\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)",)re");
    for (const auto& line : lines)
        EXPECT_TRUE(std::regex_search(line, time)) << line;
    EXPECT_TRUE(
        lines[0].ends_with(R"("level":"ERROR","msg":"unable to create node","err":"a\nb \"c\""})"))
        << lines[0];
    EXPECT_TRUE(
        lines[1].ends_with(R"("level":"DEBUG","msg":"unmarshal failed","author":"ab","msg":"x)"
                           "\uFFFD"
                           R"("})"))
        << lines[1];
    // The directory no/such does not exist, and opening must fail.
    EXPECT_FALSE(JsonLog::open(dir.file("no/such/debug.log")));
}

} // namespace
