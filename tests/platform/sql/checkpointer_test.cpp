#include "platform/sql/pool.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace platform::sql {
namespace {

TEST(Checkpointer, AWritersLogIsBegunAgainBeforeItGrowsFarPastItsBound) {
    test_support::TempDir dir;
    const auto file = dir.file("log.db");
    ConnectOptions options{file, false, false, true};
    {
        auto creating = *Connection::open(options);
        ASSERT_TRUE(creating->execute_script(
            "PRAGMA journal_mode = WAL; CREATE TABLE t (x BLOB NOT NULL); "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
            "INSERT INTO t SELECT zeroblob(3000) FROM n"));
    }
    options.create_if_missing = false;
    auto pool = *Pool::connect(options);
    auto writer = *pool->open_writer_connection();
    // Each commit rewrites one row of a page of its own with new bytes (SQLite writes nothing for
    // the same ones): one frame more in the log, which would
    // pass its bound four times over were it never begun again.
    constexpr int commits = 4 * Checkpointer::most_frames;
    const auto log = file + "-wal";
    std::uintmax_t longest_log = 0;
    for (int i = 0; i < commits; ++i) {
        const Value row[] = {std::int64_t{i % 100 + 1}};
        ASSERT_EQ(writer->execute("UPDATE t SET x = randomblob(3000) WHERE rowid = ?", row), 1);
        longest_log = std::max(longest_log, std::filesystem::file_size(log));
    }
    // A frame is a page and its header. A checkpoint that runs beside the writer when the log
    // reaches its most lets it grow on for that long.
    const std::uintmax_t frame = 4096 + 24;
    EXPECT_LT(longest_log, frame * 2 * Checkpointer::most_frames);
}

} // namespace
} // namespace platform::sql
