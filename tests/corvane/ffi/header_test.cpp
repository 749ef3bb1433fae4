/*
 * Builds signed operations with a log writer, wraps their headers as facade values and compares
 * each getter with the operation it was read from. The tests also take away a payload and a
 * signature, and expect the getter to throw InternalFailure, which the caller can catch, while the
 * header's other getters go on working. A last test reads a stored cursor's name.
 */
#include "corvane/ffi/internal_failure.hpp"
#include "corvane/ffi/values_engine.hpp"
#include "support/operations.hpp"

#include <gtest/gtest.h>

namespace corvane_ffi {
namespace {

// A new random key and topic for each call, so that logs of different tests share neither author
// nor log id.
test_support::LogWriter writer() {
    return {corvane::core::SigningKey::new_random(),
            corvane::core::Topic(corvane::core::random_bytes_32())};
}

TEST(FacadeHeader, EveryFieldReadsTheOperationItCameFrom) {
    auto log = writer();
    // Sequence numbers start at 0: "a" gets 0 and has no backlink, "bc" gets 1, a payload of 2
    // bytes and a backlink to the hash of "a".
    const auto first = log.next("a");
    const auto second = log.next("bc");
    const auto header = facade_value(second.header);

    EXPECT_EQ(header->version(), 1u);
    EXPECT_EQ(header->verifying_key()->to_hex(), log.author().verifying_key().to_hex());
    EXPECT_EQ(header->signature()->to_hex(), second.header.signature->to_hex());
    EXPECT_EQ(header->payload_size(), 2u);
    EXPECT_EQ(header->payload_hash()->to_hex(), Hash::digest(platform::Bytes{'b', 'c'})->to_hex());
    EXPECT_EQ(header->timestamp(), second.header.timestamp);
    EXPECT_EQ(header->seq_num(), 1u);
    ASSERT_TRUE(header->backlink());
    EXPECT_EQ((*header->backlink())->to_hex(), first.hash.to_hex());
    EXPECT_FALSE(facade_value(first.header)->backlink());
    EXPECT_EQ(header->log_id()->to_hex(), log.log_id().to_hex());
    EXPECT_FALSE(header->prune_flag());
    // The id under which the operation is stored and delivered.
    EXPECT_EQ(header->hash()->to_hex(), second.hash.to_hex());
}

TEST(FacadeHeader, AbsentValuesAreInternalFailuresOfTheCallNotOfTheProcess) {
    auto log = writer();
    // No body, but the prune flag set: the size reads 0, while the payload hash has no value to
    // give.
    auto bodiless = log.next(std::nullopt, true);
    const auto header = facade_value(bodiless.header);
    EXPECT_TRUE(header->prune_flag());
    EXPECT_EQ(header->payload_size(), 0u);
    try {
        header->payload_hash();
        ADD_FAILURE() << "a header without a payload gave a payload hash";
    } catch (const InternalFailure& failure) {
        EXPECT_EQ(failure.message(), "payload hash always exists");
    }
    // The facade value is made again below, from the header as it is after the reset.
    bodiless.header.signature.reset();
    try {
        facade_value(bodiless.header)->signature();
        ADD_FAILURE() << "a header without a signature gave one";
    } catch (const InternalFailure& failure) {
        EXPECT_EQ(failure.message(), "signature always exists");
    }
}

TEST(FacadeHeader, ACursorShowsTheNameItIsStoredUnder) {
    const corvane::store::Cursor cursor{std::string(64, 'a'), {}};
    EXPECT_EQ(facade_value(cursor)->name(), std::string(64, 'a'));
}

} // namespace
} // namespace corvane_ffi
