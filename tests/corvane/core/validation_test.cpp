/*
 * Walks one valid pair of log headers and five broken ones through the backlink check, to fix
 * which error is reported first.
 */
#include "corvane/core/validation.hpp"
#include "support/operations.hpp"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

std::string text_of(const platform::Result<void, OperationError>& result) {
    return result ? "valid" : result.error().message();
}

TEST(ValidateBacklink, ComparesAuthorThenSequenceThenLink) {
    test_support::LogWriter log{SigningKey::from_seed({1}), Topic({7})};
    test_support::LogWriter other{SigningKey::from_seed({2}), Topic({7})};
    // The writer numbers its headers 0, 1, 2, so the order of these calls decides which header is
    // which.
    const Header latest = log.next().header;
    const Header next = log.next().header;
    Header skipped = log.next().header;
    // The altered headers are copies of the valid successor with only the backlink changed, so
    // author and sequence number still pass and the link check is reached.
    Header unlinked = next;
    unlinked.backlink.reset();
    Header misdirected = next;
    misdirected.backlink = Hash::digest(platform::as_bytes("elsewhere"));
    Header foreign = other.next().header; // seq_num 0: the author is checked first

    EXPECT_EQ(text_of(validate_backlink(latest, next)), "valid");
    EXPECT_EQ(text_of(validate_backlink(latest, foreign)),
              "logs can not contain operations of different authors");
    EXPECT_EQ(text_of(validate_backlink(latest, skipped)),
              "expected sequence number 1 but found 2");
    // A header is not its own successor: after 0 comes 1, but 0 is given.
    EXPECT_EQ(text_of(validate_backlink(latest, latest)), "expected sequence number 1 but found 0");
    EXPECT_EQ(text_of(validate_backlink(latest, unlinked)), "expected backlink but none was given");
    EXPECT_EQ(text_of(validate_backlink(latest, misdirected)),
              "given backlink did not match previous operation");
}

} // namespace
} // namespace corvane::core
