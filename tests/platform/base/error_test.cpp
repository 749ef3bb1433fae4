/*
 * Checks how an error type built from ErrorOf turns the case it holds into text. A case struct
 * carries its name, a format text and its fields; the error classes list the cases they accept.
 * OuterError's cases hold an InnerError, so one error is also printed inside another. message()
 * fills the placeholders from the fields in order, debug() prints the case name with its fields,
 * and the last test sends a case through a Result and asks for it back.
 */
#include "platform/base/bytes.hpp"
#include "platform/base/error.hpp"
#include "platform/base/result.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct TooShort {
    static constexpr std::string_view name = "TooShort";
    static constexpr std::string_view text = "got {} bytes, expected {}";
    std::size_t given;
    std::size_t expected;
};
struct Empty {
    static constexpr std::string_view name = "Empty";
    static constexpr std::string_view text = "nothing there";
};
struct Located {
    static constexpr std::string_view name = "Located";
    static constexpr std::string_view text = "at position {}: {}";
    // Printed as None or Some(7), so the placeholder is filled even when there is no position.
    std::optional<std::size_t> position;
    std::string message;
};
class InnerError : public ErrorOf<TooShort, Empty, Located> {
    using ErrorOf::ErrorOf;
};

struct Wrapped {
    static constexpr std::string_view name = "Wrapped";
    static constexpr std::string_view text = "outer failure: {}";
    // Shown through the inner error's own output: message() nests its message, debug() its debug
    // form.
    InnerError inner;
};
struct WrappedAt {
    static constexpr std::string_view name = "WrappedAt";
    static constexpr std::string_view text = "step {} failed: {}";
    std::size_t step;
    InnerError inner; // no default: the field count must not stop before it
};
class OuterError : public ErrorOf<Wrapped, WrappedAt> {
    using ErrorOf::ErrorOf;
};

struct KeyRefused {
    static constexpr std::string_view name = "KeyRefused";
    static constexpr std::string_view text = "key {} refused at {}";
    ByteArray<4> key; // one field, however many bytes it holds
    std::size_t at;
};
class KeyError : public ErrorOf<KeyRefused> {
    using ErrorOf::ErrorOf;
};

TEST(Error, FillsTheTextWithTheFieldsInOrder) {
    EXPECT_EQ(InnerError(TooShort{31, 32}).message(), "got 31 bytes, expected 32");
    EXPECT_EQ(InnerError(Empty{}).message(), "nothing there");
    EXPECT_EQ(InnerError(Located{std::nullopt, "bad"}).message(), "at position None: bad");
    EXPECT_EQ(InnerError(Located{7, "bad"}).message(), "at position Some(7): bad");
    EXPECT_EQ(fmt::format("{}", OuterError(Wrapped{InnerError(Empty{})})),
              "outer failure: nothing there");
    EXPECT_EQ(OuterError(WrappedAt{2, InnerError(TooShort{1, 2})}).message(),
              "step 2 failed: got 1 bytes, expected 2");
}

TEST(Error, DebugFormNamesTheCaseAndQuotesTexts) {
    EXPECT_EQ(InnerError(Empty{}).debug(), "Empty");
    EXPECT_EQ(InnerError(TooShort{1, 2}).debug(), "TooShort(1, 2)");
    // The quotes and the newline come out escaped here, whereas message() puts a text in as it
    // stands.
    EXPECT_EQ(InnerError(Located{3, "say \"hi\"\n"}).debug(),
              R"(Located(Some(3), "say \"hi\"\n"))");
    EXPECT_EQ(OuterError(Wrapped{InnerError(Located{std::nullopt, "x"})}).debug(),
              R"(Wrapped(Located(None, "x")))");
}

TEST(Error, ShowsAByteArrayFieldAsHex) {
    const KeyError error(KeyRefused{{0x01, 0x02, 0xab, 0xff}, 3});
    EXPECT_EQ(error.message(), "key 0102abff refused at 3");
    EXPECT_EQ(error.debug(), "KeyRefused(0102abff, 3)");
}

TEST(Error, TellsItsCaseAndTravelsInAResult) {
    // std::unexpected carries a bare TooShort, which is converted to an InnerError on its way into
    // the Result.
    const Result<int, InnerError> failed = std::unexpected(TooShort{4, 8});
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().is<TooShort>());
    EXPECT_FALSE(failed.error().is<Empty>());
    EXPECT_EQ(failed.error().get_if<TooShort>()->expected, 8u);
    EXPECT_EQ(failed.error().name(), "TooShort");
}

} // namespace
} // namespace platform
