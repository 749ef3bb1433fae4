#include "platform/cbor/reader.hpp"
#include "support/hex_bytes.hpp"

#include <gtest/gtest.h>

namespace platform::cbor {
namespace {

using test_support::hex_bytes;

std::string error_of(const auto& result) {
    return result ? "ok" : result.error().message();
}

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
    struct Case {
        std::string_view input;
        std::string_view message;
    };
    const Case cases[] = {
        {"05", "an error occurred while processing a parsed value at position None: "
               "invalid type: integer `5`, expected byte buffer"},
        {"820119 0100", "an error occurred while processing a parsed value at position None: "
                        "invalid value: integer `256`, expected u8"},
        {"6161", "an error occurred while processing a parsed value at position None: "
                 "invalid type: string, expected byte buffer"},
        {"5f6161ff", "an error occurred while parsing bytes at position 1"}, // text chunk
        {"430102", "an error occurred while reading bytes: unexpected end of input"},
    };
    for (const auto& c : cases) {
        const auto reader_input = hex_bytes({c.input});

        Reader reader(reader_input);
        EXPECT_EQ(error_of(reader.read_byte_buffer()), c.message) << c.input;
    }
}

TEST(Reader, ReadsIntegersAndTellsWhyOthersFail) {
    struct Case {
        std::string_view input;
        std::string_view result;
    };
    const Case cases[] = {
        {"1bffffffffffffffff", "18446744073709551615"},
        {"c2 48 ffffffffffffffff", "18446744073709551615"}, // a bignum that fits
        {"c2 49 01 0000000000000000",
         "an error occurred while processing a parsed value at position Some(0): "
         "integer too large"},
        {"20", "an error occurred while processing a parsed value at position Some(0): "
               "unexpected negative integer"},
        {"3bffffffffffffffff",
         "an error occurred while processing a parsed value at position Some(0): "
         "unexpected negative integer"},
        {"1c", "an error occurred while parsing bytes at position 0"}, // reserved
        {"1f", "an error occurred while parsing bytes at position 0"}, // no indefinite integer
        {"ff", "an error occurred while parsing bytes at position 0"}, // lone break
        {"19 01", "an error occurred while reading bytes: unexpected end of input"},
    };
    for (const auto& c : cases) {
        const auto reader_input = hex_bytes({c.input});

        Reader reader(reader_input);
        const auto value = reader.read_unsigned();
        EXPECT_EQ(value ? std::to_string(*value) : value.error().message(), c.result) << c.input;
    }
}

TEST(Reader, DescribesWhatItFoundInTypeErrors) {
    struct Case {
        std::string_view input;
        std::string_view found;
    };
    const Case cases[] = {
        {"3bffffffffffffffff", "integer `-18446744073709551616`"},
        {"f5", "boolean `true`"},
        {"f6", "null"},
        {"80", "sequence"},
        {"a0", "map"},
        {"fa3fc00000", "floating point"},
    };
    for (const auto& c : cases) {
        const auto reader_input = hex_bytes({c.input});

        Reader reader(reader_input);
        EXPECT_EQ(error_of(reader.read_text()),
                  "an error occurred while processing a parsed value at position None: "
                  "invalid type: " +
                      std::string(c.found) + ", expected a string")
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
        const auto reader_input = hex_bytes({input});

        Reader reader(reader_input);
        const auto skipped = reader.skip();
        ASSERT_FALSE(skipped) << input;
        EXPECT_TRUE(skipped.error().is_incomplete()) << input;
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
    const auto tight_input = hex_bytes({"8101"});

    Reader tight(tight_input, 0);
    EXPECT_EQ(error_of(tight.read_byte_buffer()), "recursion limit exceeded while decoding");
}

TEST(Reader, KeysAreShortDefiniteStrings) {
    const auto text_input = hex_bytes({"6776657273696f6e"});

    Reader text(text_input);
    EXPECT_EQ(text.read_key().value_or("?"), "version");
    const auto bytes_input = hex_bytes({"466c6f675f6964"});

    Reader bytes(bytes_input);
    EXPECT_EQ(bytes.read_key().value_or("?"), "log_id");

    const std::string refused =
        "an error occurred while processing a parsed value at position None: "
        "invalid type: {}, expected str or bytes";
    const auto integer_input = hex_bytes({"01"});

    Reader integer(integer_input);
    EXPECT_EQ(error_of(integer.read_key()), fmt::format(fmt::runtime(refused), "integer `1`"));
    const auto indefinite_input = hex_bytes({"7f6161ff"});

    Reader indefinite(indefinite_input);
    EXPECT_EQ(error_of(indefinite.read_key()), fmt::format(fmt::runtime(refused), "string"));
    Bytes long_key = hex_bytes({"791001"}); // 4097 bytes
    long_key.resize(long_key.size() + 4097, 'a');
    Reader too_long(long_key);
    EXPECT_EQ(error_of(too_long.read_key()), fmt::format(fmt::runtime(refused), "string"));
    const auto bad_utf8_input = hex_bytes({"62c328"});

    Reader bad_utf8(bad_utf8_input);
    EXPECT_EQ(error_of(bad_utf8.read_key()), "an error occurred while parsing bytes at position 0");
}

} // namespace
} // namespace platform::cbor
