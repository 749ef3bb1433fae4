/*
 * Creates operations through a forge over a SQLite file in a temporary directory, then checks both
 * the returned operation and the rows it left behind. Operations go in through the forge, while
 * the row checks open the same file on a second connection, so they see what was written and not
 * what the store object reports. The tests follow the chaining of one log, the encoding of bodies
 * and extensions, two loops publishing to the same log, and a pipeline that is handed an operation
 * the forge has already stored. Every test gets a new fixture, and so an empty database, but the
 * signing key and topic stay the same.
 */
#include "corvane/core/topic_log.hpp"
#include "corvane/node/forge.hpp"
#include "corvane/node/processor/pipeline.hpp"
#include "platform/base/hex.hpp"
#include "platform/cbor/reader.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/sql/connection.hpp"
#include "support/temp_dir.hpp"

#include <future>
#include <gtest/gtest.h>

namespace corvane::node {
namespace {

using platform::runtime::Task;

class ForgeTest : public testing::Test {
protected:
    // A missing message gives an operation without a body, while an empty one still gets an
    // encoded body, so the two must not be folded together.
    core::Operation publish(std::optional<std::string_view> message, bool prune = false) {
        std::optional<platform::Bytes> body;
        if (message)
            body = message_body(platform::as_bytes(*message));
        auto made = loop.block_on(forge.create_operation(topic, core::topic_log_id(topic), body,
                                                         topic_extensions(topic, prune)));
        // The streamed text is evaluated only when the check fails, so `error()` is not called on
        // a success.
        EXPECT_TRUE(made) << made.error().message();
        return *made;
    }

    /// The stored row of `operation`: the columns the forge writes, as SQLite hands them back.
    platform::sql::Row row(const core::Operation& operation) {
        const platform::sql::Value hash[] = {operation.hash.to_hex()};
        // The tests read these columns by position: 1 is the payload size, 2 its hash, 3 the body
        // and 4 the header. A new column belongs at the end.
        auto rows = raw()->query("SELECT seq_num, payload_size, payload_hash, body, header, "
                                 "log_id FROM operations_v1 WHERE hash = ?",
                                 hash);
        EXPECT_EQ(rows->size(), 1u);
        return rows->front();
    }
    std::unique_ptr<platform::sql::Connection> raw() {
        return *platform::sql::Connection::open({dir.file("node.db"), false, false, false});
    }

    // Declaration order matters: the store opens a file inside `dir`, and the forge is built from
    // the store.
    test_support::TempDir dir;
    store::SqliteStore store = *store::SqliteStore::open({.url = dir.file("node.db")});
    platform::runtime::ActorSpawner loop;
    Forge forge{core::SigningKey::from_seed({3}), store};
    core::Topic topic{{8}};
};

/// How many entries the extensions map of a stored header holds: its last element.
std::uint64_t extension_count(platform::ByteView header) {
    // `peek` leaves the reader in place and `skip` moves past the whole element, nested content
    // included. A CBOR map's argument is its number of pairs; a later map would replace an earlier
    // count, and a header without a map gives 0.
    platform::cbor::Reader reader(header);
    auto elements = *reader.enter_array();
    std::uint64_t entries = 0;
    while (*reader.next(elements)) {
        if (reader.peek()->major == platform::cbor::Major::Map)
            entries = reader.peek()->argument;
        (void)reader.skip();
    }
    return entries;
}

TEST_F(ForgeTest, EachOperationContinuesTheLogAndNamesItsHeader) {
    const auto first = publish("a");
    const auto second = publish("b");
    EXPECT_EQ(first.header.seq_num, 0u);
    EXPECT_FALSE(first.header.backlink);
    EXPECT_EQ(second.header.seq_num, 1u);
    EXPECT_EQ(second.header.backlink, first.hash);
    EXPECT_EQ(second.header.extensions.log_id, core::topic_log_id(topic));
    EXPECT_TRUE(second.header.verify_signature());
    const auto stored = row(second);
    // Column 4 must hold the exact bytes that were hashed; encoding the header differently on the
    // way to the database would break this.
    EXPECT_EQ(core::Hash::digest(*stored.blob(4)), second.hash);
    auto topics = raw()->query("SELECT topic, author, data_id FROM topics_v1");
    ASSERT_EQ(topics->size(), 1u) << "one membership for the whole log";
    // The log id is stored as CBOR and not as raw bytes: 58 opens a byte string with a one-byte
    // length, and 20 is that length, 32.
    EXPECT_EQ(platform::to_hex(*topics->front().blob(2)),
              "5820" + core::topic_log_id(topic).to_hex());
    EXPECT_EQ(*topics->front().text(1), forge.author().to_hex());
}

TEST_F(ForgeTest, BodiesArePayloadsOfTheirCborAndAPruneNeedsNone) {
    struct Case {
        std::string name;
        std::optional<std::string_view> message;
        bool prune;
        std::optional<std::string> body_hex;
        std::uint64_t extensions;
    };
    // A body is a CBOR array of integers, one for each message byte. For 01 ff that is 82 (array
    // of two), 01, then 18 ff, since values above 23 need an extra byte; no bytes at all give 80,
    // the empty array. A prune adds one entry to the two extensions.
    const Case cases[] = {
        {"a message", std::string_view("\x01\xff", 2), false, "820118ff", 2},
        {"an empty message", std::string_view(), false, "80", 2},
        {"a prune without a message", std::nullopt, true, std::nullopt, 3},
        {"a prune with one", std::string_view("\x07", 1), true, "8107", 3},
    };
    for (const auto& c : cases) {
        const auto operation = publish(c.message, c.prune);
        const auto stored = row(operation);
        if (c.body_hex) {
            EXPECT_EQ(platform::to_hex(*stored.blob(3)), *c.body_hex) << c.name;
            // Two hex digits make one byte, so "820118ff" must be stored with size "4", as text.
            // The size and the hash both cover the encoded body, not the message.
            EXPECT_EQ(*stored.text(1), std::to_string(c.body_hex->size() / 2)) << c.name;
            EXPECT_EQ(*stored.text(2), core::Hash::digest(*operation.body).to_hex()) << c.name;
        } else {
            EXPECT_TRUE(stored.is_null(3)) << c.name;
            EXPECT_EQ(*stored.text(1), "0") << c.name;
            EXPECT_TRUE(stored.is_null(2)) << c.name;
        }
        EXPECT_EQ(extension_count(*stored.blob(4)), c.extensions) << c.name;
    }
}

TEST_F(ForgeTest, ABodyOfNoBytesIsStoredAsNoneSoNoHashComesWithSizeZero) {
    // This calls the forge directly because `publish` cannot produce an empty body: even an empty
    // message encodes to the single byte 80.
    auto made = loop.block_on(forge.create_operation(
        topic, core::topic_log_id(topic), platform::Bytes{}, topic_extensions(topic, false)));
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->body);
    EXPECT_EQ(made->header.payload_size, 0u);
    EXPECT_FALSE(made->header.payload_hash);
}

TEST_F(ForgeTest, ConcurrentPublishesFollowOneAnother) {
    platform::runtime::ActorSpawner other;
    const auto body = message_body(platform::as_bytes("x"));
    // Both sides use the same forge and log but block on separate loops, so neither waits for the
    // other's turn on a loop.
    auto make = [&](platform::runtime::ActorSpawner& on) {
        return std::async([&] {
            std::vector<core::Operation> made;
            for (int i = 0; i < 20; ++i) {
                made.push_back(*on.block_on(forge.create_operation(
                    topic, core::topic_log_id(topic), body, topic_extensions(topic, false))));
            }
            return made;
        });
    };
    auto a = make(loop);
    auto b = make(other);
    // `emplace` ignores a key that is already there, so a repeated sequence number would leave
    // fewer than 40 entries. With 40 distinct numbers and 39 the highest, the log runs from 0 to
    // 39 without a gap.
    std::map<std::uint64_t, core::Operation> log;
    for (auto* side : {&a, &b}) {
        for (auto& operation : side->get())
            log.emplace(operation.header.seq_num, operation);
    }
    ASSERT_EQ(log.size(), 40u) << "no sequence number twice";
    EXPECT_EQ(log.rbegin()->first, 39u);
    for (std::uint64_t seq = 1; seq < 40; ++seq)
        EXPECT_EQ(log.at(seq).header.backlink, log.at(seq - 1).hash) << seq;
}

TEST_F(ForgeTest, AnOperationOfTheNodeComesBackFromThePipelineAsKnownAlready) {
    // The pipeline works on the store the forge writes to, so ingest meets an operation that is
    // already there. It must report it as not new and still complete.
    auto pipeline = Pipeline::spawn(store, std::make_shared<PendingResults>());
    const auto operation = publish("mine");
    auto done = loop.block_on(pipeline.process(stream::ProcessedRecord(operation, topic)));
    ASSERT_TRUE(done);
    const auto* ingest = std::get_if<stream::ingest_outcome::Completed>(&done->ingest_outcome());
    ASSERT_TRUE(ingest);
    EXPECT_FALSE(ingest->newly_stored);
    EXPECT_TRUE(done->is_completed());
}

} // namespace
} // namespace corvane::node
