// What storing a received operation costs, verification included: one to a transaction, and 64
// to a transaction; both on an empty store and on one that holds a million operations already.

#include "corvane/stream/ingest/ingest.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/sql/connection.hpp"
#include "support/operations.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace corvane::stream {
namespace {

constexpr std::int64_t prefilled = 1'000'000;
constexpr std::size_t batch = 64;

// The timed loops: the benchmark awaits each at once, so the state and the store outlive it.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<void> ingest_one_at_a_time(benchmark::State& state,
                                                   store::SqliteStore& store,
                                                   std::vector<IngestItem> all) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    std::size_t next = 0;
    for (auto _ : state) {
        const auto result = co_await ingest_operation(store, all[next++]);
        if (!result || *result != IngestOutcome::Stored)
            state.SkipWithError("not stored");
    }
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<void> ingest_in_batches(benchmark::State& state, store::SqliteStore& store,
                                                std::vector<IngestItem> all) {
    auto next = all.begin();
    for (auto _ : state) {
        std::vector<IngestItem> chunk(next, next + batch);
        next += batch;
        const auto results = co_await ingest_operations(store, std::move(chunk));
        if (!results.back())
            state.SkipWithError("not stored");
    }
}

/// Fills the store's file with `count` operations of a thousand other authors, straight through
/// SQL: their content only has to make the tables and the log index as large as they would be.
void prefill(const std::string& file, std::int64_t count) {
    auto connection = *platform::sql::Connection::open({file, false, false, false});
    (void)connection->execute_script("BEGIN");
    const platform::Bytes header(200, 0x42);
    for (std::int64_t i = 0; i < count; ++i) {
        const auto author = core::Hash::digest(platform::as_bytes(std::to_string(i % 1000)));
        const platform::sql::Value row[] = {
            core::Hash::digest(platform::as_bytes(std::to_string(i))).to_hex(),
            platform::Bytes(34, static_cast<platform::Byte>(i % 7)),
            std::string("1"),
            author.to_hex(),
            std::string(128, 'a'),
            std::string("0"),
            platform::sql::Null{},
            std::string("1700000000000000"),
            std::to_string(i / 1000),
            header,
            std::string("200"),
            platform::sql::Null{},
        };
        (void)connection->execute(
            "INSERT INTO operations_v1 ( hash, log_id, version, verifying_key, signature, "
            "payload_size, payload_hash, timestamp, seq_num, header, header_size, body ) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            row);
    }
    (void)connection->execute_script("COMMIT");
}

class Ingest {
public:
    explicit Ingest(std::int64_t already_stored) {
        const auto file = dir_.file("bench.db");
        (void)store::SqliteStore::open({.url = file});
        if (already_stored > 0)
            prefill(file, already_stored);
        store_.emplace(*store::SqliteStore::open({.url = file}));
    }

    /// Operations of a new log, signed before the clock runs.
    std::vector<IngestItem> items(std::size_t count) {
        test_support::LogWriter log{core::SigningKey::new_random(), core::Topic({3})};
        std::vector<IngestItem> out;
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back({log.next(R"({"x":12,"y":7,"color_idx":3})"), log.log_id(), log.topic()});
        }
        return out;
    }

    // The timed loops run as one task on the store's caller loop, as the pipeline does, so that
    // each ingest pays its own hops and not one more to the benchmark's thread.
    void one_at_a_time(benchmark::State& state) {
        auto all = items(static_cast<std::size_t>(state.max_iterations));
        loop_.block_on(ingest_one_at_a_time(state, *store_, std::move(all)));
    }

    void in_batches(benchmark::State& state) {
        auto all = items(static_cast<std::size_t>(state.max_iterations) * batch);
        loop_.block_on(ingest_in_batches(state, *store_, std::move(all)));
        state.counters["per_iteration"] = batch;
    }

private:
    test_support::TempDir dir_;
    platform::runtime::ActorSpawner loop_;
    std::optional<store::SqliteStore> store_;
};

Ingest& empty_store() {
    static Ingest ingest(0);
    return ingest;
}

Ingest& full_store() {
    static Ingest ingest(prefilled);
    return ingest;
}

void ingest_one_per_transaction(benchmark::State& state) {
    empty_store().one_at_a_time(state);
}
void ingest_64_per_transaction(benchmark::State& state) {
    empty_store().in_batches(state);
}
void ingest_one_per_transaction_1m_stored(benchmark::State& state) {
    full_store().one_at_a_time(state);
}
void ingest_64_per_transaction_1m_stored(benchmark::State& state) {
    full_store().in_batches(state);
}

BENCHMARK(ingest_one_per_transaction)->Iterations(3000);
BENCHMARK(ingest_64_per_transaction)->Iterations(60);
BENCHMARK(ingest_one_per_transaction_1m_stored)->Iterations(3000);
BENCHMARK(ingest_64_per_transaction_1m_stored)->Iterations(60);

} // namespace
} // namespace corvane::stream
