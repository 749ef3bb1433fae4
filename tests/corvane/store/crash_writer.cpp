// Writes batches of operations into the store named on its command line, for ever, and prints
// the number of operations stored after each commit. The crash test kills it mid-write.

#include "corvane/store/sqlite_store.hpp"
#include "platform/runtime/loop.hpp"
#include "support/operations.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    auto store = corvane::store::SqliteStore::open({.url = argv[1]});
    if (!store)
        return 1;
    platform::runtime::ActorSpawner loop;
    test_support::LogWriter log{corvane::core::SigningKey::from_seed({5}),
                                corvane::core::Topic({6})};
    constexpr int batch = 50;
    for (long stored = batch;; stored += batch) {
        std::vector<corvane::core::Operation> operations;
        for (int i = 0; i < batch; ++i)
            operations.push_back(log.next("a stroke on the board"));
        const auto committed = loop.block_on(store->transaction(
            [&](corvane::store::Transaction& tx) -> corvane::store::StoreResult<void> {
                for (const auto& operation : operations) {
                    if (auto inserted = tx.insert_operation(operation); !inserted)
                        return inserted;
                }
                return {};
            }));
        if (!committed)
            return 1;
        std::printf("%ld\n", stored);
        std::fflush(stdout);
    }
}
