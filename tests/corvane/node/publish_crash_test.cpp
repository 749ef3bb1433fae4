/*
 * Lets a separate publisher process write into a store, kills it without warning and checks what
 * the database holds. The publisher prints a line only after a publish has returned, so its output
 * is the list of what must have survived. The store may hold more than was printed, but its log
 * must be whole. Finally a forge with the publisher's key carries the same log on.
 */
#include "corvane/core/topic_log.hpp"
#include "corvane/node/forge.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/sql/connection.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <sstream>

namespace corvane::node {
namespace {

using std::chrono::milliseconds;

/// The stored log, by sequence number: each one's hash and backlink, as the header says.
std::map<std::uint64_t, core::Operation> stored_log(const std::string& file) {
    auto connection = *platform::sql::Connection::open({file, false, false, false});
    std::map<std::uint64_t, core::Operation> log;
    for (const auto& row : *connection->query("SELECT hash, header FROM operations_v1")) {
        // The hash comes from its own column and is not computed again; the body stays empty
        // because only hash and header are compared.
        auto header = *core::Header::deserialize(*row.blob(1));
        auto hash = *core::Hash::from_str(*row.text(0));
        // emplace keeps the first entry and reports false for a taken number, which exposes a
        // fork. The key is the sequence number alone, so this works for a store with a single log.
        EXPECT_TRUE(log.emplace(header.seq_num, core::Operation{hash, header, {}}).second)
            << "two operations at " << header.seq_num << ": a fork";
    }
    return log;
}

/// Every sequence number from 0 up, each backlinked to the one before.
void expect_whole(const std::map<std::uint64_t, core::Operation>& log) {
    std::uint64_t expected = 0;
    for (const auto& [seq, operation] : log) {
        // The map iterates in ascending order, so a running count finds gaps: with 0, 1, 3 the
        // count is 2 when 3 comes up. Stopping here also guarantees that the entry at seq - 1
        // exists below.
        ASSERT_EQ(seq, expected++) << "a gap in the log";
        if (seq > 0) {
            EXPECT_EQ(operation.header.backlink, log.at(seq - 1).hash) << seq;
        }
    }
}

TEST(PublishCrash, AKilledPublisherLosesNoReturnedPublishAndLeavesAWholeLog) {
    test_support::TempDir dir;
    const auto file = dir.file("node.db");
    // Opening the store here first makes a failure to open show up in this process and not as a
    // publisher that ends early.
    ASSERT_TRUE(store::SqliteStore::open({.url = file}));
    std::map<std::uint64_t, std::string> published;
    {
        test_support::Program writer("publisher", {PUBLISH_CRASH_WRITER, file});
        test_support::Program* const self = &writer;
        ASSERT_TRUE(test_support::Program::wait_until(
            std::span(&self, 1), [&] { return writer.lines().size() >= 300; },
            milliseconds(60'000)))
            << "the publisher stopped early";
        writer.send_signal(SIGKILL); // most likely between a commit and the pipeline's answer
        // The exit must come before the lines and the database are read, so that neither can still
        // change.
        ASSERT_EQ(writer.wait_for_exit(milliseconds(10'000)),
                  test_support::ExitStatus::killed_by(SIGKILL));
        for (const auto& line : writer.lines()) {
            std::istringstream words(line);
            std::string word, hash;
            std::uint64_t seq = 0;
            words >> word >> seq >> hash;
            published.emplace(seq, hash);
        }
    }
    auto connection = *platform::sql::Connection::open({file, false, false, false});
    EXPECT_EQ(*connection->query("PRAGMA integrity_check")->front().text(0), "ok");
    connection.reset();

    auto log = stored_log(file);
    // Checked in one direction only: an operation committed just before the kill may be stored
    // without having been printed.
    for (const auto& [seq, hash] : published) {
        ASSERT_TRUE(log.contains(seq)) << "a returned publish is lost: " << seq;
        EXPECT_EQ(log.at(seq).hash.to_hex(), hash);
    }
    expect_whole(log);

    // After a restart the log goes on from where the store says it ended.
    auto store = *store::SqliteStore::open({.url = file});
    platform::runtime::ActorSpawner loop;
    // Seed and topic equal the publisher's, so the new operation belongs to the same author and
    // log.
    const Forge forge(core::SigningKey::from_seed({5}), store);
    const core::Topic topic({6});
    auto next = loop.block_on(forge.create_operation(topic, core::topic_log_id(topic),
                                                     message_body(platform::as_bytes("after")),
                                                     topic_extensions(topic, false)));
    ASSERT_TRUE(next);
    // `log` was read before the new operation was made, so its last entry is still the old end:
    // after 412 comes 413, with the hash of 412 as backlink.
    EXPECT_EQ(next->header.seq_num, log.rbegin()->first + 1);
    EXPECT_EQ(next->header.backlink, log.rbegin()->second.hash);
    expect_whole(stored_log(file));
}

} // namespace
} // namespace corvane::node
