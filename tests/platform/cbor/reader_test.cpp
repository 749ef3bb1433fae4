#include "platform/cbor/reader.hpp"
#include "support/hex_bytes.hpp"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>

namespace platform::cbor {
namespace {

using test_support::hex_bytes;

/// A reading and what it should give: the value as text, or the message of its error.
struct Case {
    std::string input; // hex, blanks allowed
    std::string outcome;
};

/// What `read` gives for `hex`: the value as text ("ok" for a value without one), or the message
/// of the error.
template <typename Read>
std::string outcome_of(std::string_view hex, Read read,
                       std::size_t nesting_limit = Reader::default_nesting_limit) {
    const Bytes input = hex_bytes({hex});
    Reader reader(input, nesting_limit);
    const auto result = read(reader);
    using Value = std::remove_cvref_t<decltype(*result)>;
    if (!result)
        return result.error().message();
    if constexpr (std::is_same_v<Value, std::uint64_t>) {
        return std::to_string(*result);
    } else if constexpr (std::is_same_v<Value, std::string>) {
        return *result;
    } else {
        return "ok";
    }
}

/// The message of a failure of meaning, which these readings report with no position.
std::string semantic(std::string_view message) {
    return "an error occurred while processing a parsed value at position None: " +
           std::string(message);
}

const std::string incomplete = "an error occurred while reading bytes: unexpected end of input";

TEST(Reader, ReadsByteBuffersInEveryAcceptedForm) {
    const Bytes expected{1, 2, 0xff};
    const std::string_view forms[] = {
        "4301 02ff",         // definite byte string
        "5f4101 4202ff ff",  // indefinite, chunks joined
        "83 01 02 18ff",     // array of small integers
        "c2 c3 4301 02ff",   // tags in front are skipped
        "9f 01 02 18ff ff",  // indefinite array
        "83 c001 02 1900ff", // elements in longer forms, or tagged, among short ones
    };
    for (const auto form : forms) {
        const auto reader_input = hex_bytes({form});

        Reader reader(reader_input);
        const auto bytes = reader.read_byte_buffer();
        ASSERT_TRUE(bytes) << form << ": " << bytes.error().message();
        EXPECT_EQ(*bytes, expected) << form;
    }
}

TEST(Reader, RefusesWhatIsNoByteBuffer) {
    const Case cases[] = {
        {"05", semantic("invalid type: integer `5`, expected byte buffer")},
        {"820119 0100", semantic("invalid value: integer `256`, expected u8")},
        {"6161", semantic("invalid type: string, expected byte buffer")},
        {"5f6161ff", "an error occurred while parsing bytes at position 1"}, // text chunk
        {"430102", incomplete},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome_of(c.input, [](Reader& r) { return r.read_byte_buffer(); }), c.outcome)
            << c.input;
    }
}

TEST(Reader, ReadsIntegersAndTellsWhyOthersFail) {
    const std::string at_start =
        "an error occurred while processing a parsed value at position Some(0): ";
    const Case cases[] = {
        {"1bffffffffffffffff", "18446744073709551615"},
        {"c2 48 ffffffffffffffff", "18446744073709551615"},    // a bignum that fits
        {"c2 49 00 ffffffffffffffff", "18446744073709551615"}, // after a leading zero
        {"c2 49 01 0000000000000000", at_start + "integer too large"},
        {"20", at_start + "unexpected negative integer"},
        {"3bffffffffffffffff", at_start + "unexpected negative integer"},
        {"1c", "an error occurred while parsing bytes at position 0"}, // reserved
        {"1f", "an error occurred while parsing bytes at position 0"}, // no indefinite integer
        {"ff", "an error occurred while parsing bytes at position 0"}, // lone break
        {"19 01", incomplete},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome_of(c.input, [](Reader& r) { return r.read_unsigned(); }), c.outcome)
            << c.input;
    }
}

TEST(Reader, DescribesWhatItFoundInTypeErrors) {
    struct Found {
        std::string_view input;
        std::string_view found;
    };
    const Found cases[] = {
        {"3bffffffffffffffff", "integer `-18446744073709551616`"},
        {"f5", "boolean `true`"},
        {"f6", "null"},
        {"80", "sequence"},
        {"a0", "map"},
        {"fa3fc00000", "floating point"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome_of(c.input, [](Reader& r) { return r.read_text(); }),
                  semantic("invalid type: " + std::string(c.found) + ", expected a string"))
            << c.input;
    }
}

TEST(Reader, ReportsEveryTruncationAsIncomplete) {
    // A map holding every kind of item; each proper prefix must ask for more bytes.
    const Bytes item =
        hex_bytes({"a3", "6161", "9f01ff", "4162", "5f4101ff", "6163", "c2 1a00010000"});
    for (std::size_t length = 0; length < item.size(); ++length) {
        Reader reader(ByteView(item).first(length));
        const auto skipped = reader.skip();
        ASSERT_FALSE(skipped) << length;
        EXPECT_TRUE(skipped.error().is_incomplete()) << length << ": " << skipped.error().debug();
    }
    Reader whole(item);
    EXPECT_TRUE(whole.skip());
    EXPECT_EQ(whole.position(), item.size());
}

TEST(Reader, NeverAllocatesADeclaredLengthTheInputDoesNotHold) {
    for (const auto input : {"5bffffffffffffffff", "9bffffffffffffffff01", "7bffffffffffffffff"}) {
        EXPECT_EQ(outcome_of(input, [](Reader& r) { return r.skip(); }), incomplete) << input;
    }
}

TEST(Reader, CountsNestingWhenReadingAndWhenSkipping) {
    auto nested = [](std::size_t depth) {
        Bytes bytes(depth, 0x81); // arrays of one element each
        bytes.push_back(0x00);
        return bytes;
    };
    const Bytes within_input = nested(256);
    Reader within(within_input);
    EXPECT_TRUE(within.skip());
    const Bytes beyond_input = nested(257);
    Reader beyond(beyond_input);
    const auto skipped = beyond.skip();
    ASSERT_FALSE(skipped);
    EXPECT_EQ(skipped.error().message(), "recursion limit exceeded while decoding");

    // A byte buffer written as an array uses a level too.
    EXPECT_EQ(outcome_of(
                  "8101", [](Reader& r) { return r.read_byte_buffer(); }, 0),
              "recursion limit exceeded while decoding");
}

TEST(Reader, KeysAreShortDefiniteStrings) {
    const auto refused = [](std::string_view found) {
        return semantic("invalid type: " + std::string(found) + ", expected str or bytes");
    };
    const auto text_item = [](std::string_view head, std::size_t size) { // "aaa…" under `head`
        std::string hex(head);
        for (std::size_t i = 0; i < size; ++i)
            hex += "61";
        return hex;
    };
    const Case cases[] = {
        {"6776657273696f6e", "version"},
        {"466c6f675f6964", "log_id"}, // a byte string serves too
        {"01", refused("integer `1`")},
        {"7f6161ff", refused("string")},                     // indefinite
        {text_item("791000", 4096), std::string(4096, 'a')}, // the longest
        {text_item("791001", 4097), refused("string")},
        {"62c328", "an error occurred while parsing bytes at position 0"}, // no UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome_of(c.input, [](Reader& r) { return r.read_key(); }), c.outcome)
            << c.input.substr(0, 16);
    }
}

} // namespace
} // namespace platform::cbor
