/*
 * Kills a process in the midst of writing and checks what its database holds afterwards. The
 * writer reports a running total on a pipe after each commit; the test reads forty of them, sends
 * SIGKILL, and compares the last total with the rows found through a fresh connection.
 */
#include "store_fixture.hpp"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane::store {
namespace {

/// The writer, started with its standard output on a pipe, and killed at the end.
class WriterProcess {
public:
    explicit WriterProcess(const std::string& database) {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, and the child drops the
        // read end.
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        std::string program = CRASH_WRITER;
        std::string argument = database;
        char* argv[] = {program.data(), argument.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            throw std::runtime_error("spawn");
        }
        // The parent closes its own write end next. If it stayed open, reading would block after
        // the writer's death instead of reaching end of file.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        output_ = ::fdopen(pipe_ends[0], "r");
    }
    ~WriterProcess() {
        kill();
        std::fclose(output_);
    }

    /// The next count the writer printed, or nothing when it ended.
    std::optional<long> next_count() {
        long count = 0;
        // Blocks until a whole number has arrived; the writer flushes after every line, so a count
        // appears soon after its commit.
        if (std::fscanf(output_, "%ld", &count) != 1)
            return std::nullopt;
        return count;
    }

    void kill() {
        // Zero marks a process already reaped, so the destructor can follow an explicit kill.
        // Without this check, kill with pid 0 would signal the test's own process group.
        if (pid_ == 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    std::FILE* output_ = nullptr;
};

TEST(StoreCrash, AKilledWriterLeavesEveryCommittedOperationAndNoHalfTransaction) {
    test_support::TempDir dir;
    const auto database = dir.file("crash.db");
    // Creates and migrates the database before the writer starts.
    ASSERT_TRUE(SqliteStore::open({.url = database}));
    long committed = 0;
    {
        WriterProcess writer(database);
        for (int commits = 0; commits < 40; ++commits) {
            const auto count = writer.next_count();
            ASSERT_TRUE(count) << "the writer ended by itself";
            committed = *count;
        }
        writer.kill(); // most likely in the middle of the next batch
    }
    auto connection = *platform::sql::Connection::open({database, false, false, false});
    EXPECT_EQ(*connection->query("PRAGMA integrity_check")->front().text(0), "ok");
    const auto stored =
        *connection->query("SELECT count(*) FROM operations_v1")->front().integer(0);
    // More may be stored than was read, as the writer runs on after the fortieth count, 2,000.
    EXPECT_GE(stored, committed);
    // Batches hold 50 operations: 2,050 rows are fine, 2,030 would be part of a batch.
    EXPECT_EQ(stored % 50, 0) << "a transaction was stored in part";
    const auto highest =
        *connection->query("SELECT max(CAST(seq_num AS NUMERIC)) FROM operations_v1")
             ->front()
             .integer(0);
    // Sequence numbers start at 0, so 2,000 rows must end at 1,999.
    EXPECT_EQ(highest, stored - 1) << "a gap in the log";
    EXPECT_TRUE(SqliteStore::open({.url = database}));
}

} // namespace
} // namespace corvane::store
