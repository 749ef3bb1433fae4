/*
 * Decodes items from the input at position_, which moves forward as heads and string bytes are
 * taken. The typed reads look at the next head with peek(), check its major type and then consume
 * it, so a type mismatch is reported before the item is taken. Callers walk containers themselves:
 * entering one takes a nesting level, and next() is asked before every element or map entry until
 * it answers false, which gives the level back. A failure does not rewind position_ or restore
 * levels already taken.
 */
#include "platform/cbor/reader.hpp"

#include "platform/base/utf8.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace platform::cbor {
namespace {

constexpr std::uint64_t positive_bignum_tag = 2;
constexpr std::uint64_t negative_bignum_tag = 3;

DecodeError syntax(std::size_t position) {
    return decode_error::Syntax{position};
}

// Fixed text: callers rely on it.
std::string describe(const Head& head) {
    switch (head.major) {
    case Major::Unsigned:
        return fmt::format("integer `{}`", head.argument);
    case Major::Negative: {
        // -1 - argument, which may not fit 64 bits.
        const unsigned __int128 magnitude = static_cast<unsigned __int128>(head.argument) + 1;
        // The last digit is split off so that both parts fit types that fmt prints. The largest
        // argument, 2^64 - 1, gives 18446744073709551616, printed as 1844674407370955161 and 6.
        // With argument 4 the high part is 0 and is left out, giving -5 and not -05.
        const auto high = static_cast<std::uint64_t>(magnitude / 10);
        const auto low = static_cast<unsigned>(magnitude % 10);
        return high == 0 ? fmt::format("integer `-{}`", low)
                         : fmt::format("integer `-{}{}`", high, low);
    }
    case Major::Bytes:
        return "byte array";
    case Major::Text:
        return "string";
    case Major::Array:
        return "sequence";
    case Major::Map:
        return "map";
    case Major::Tag:
        return "tag";
    case Major::Simple:
        break;
    }
    // For simple values the additional information tells the kind: 25 to 27 are floats of 2, 4 and
    // 8 bytes, whose argument holds raw bits and is therefore not printed.
    switch (head.info) {
    case 20:
        return "boolean `false`";
    case 21:
        return "boolean `true`";
    case 22:
        return "null";
    case 23:
        return "undefined";
    case 25:
    case 26:
    case 27:
        return "floating point";
    default:
        return fmt::format("simple value `{}`", head.argument);
    }
}

} // namespace

DecodeError Reader::invalid_type(const Head& found, std::string_view expected) {
    return DecodeError::semantic(
        fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

// Looks at the head at position_ without moving. Tags and breaks come through, which skip_tags(),
// next() and the chunk loop of read_string() depend on.
Result<Head, DecodeError> Reader::peek_raw() const {
    auto head = decode_head(input_, position_);
    if (head && head->indefinite && !may_be_indefinite(head->major))
        return std::unexpected(syntax(position_));
    return head;
}

Result<Head, DecodeError> Reader::read_head() {
    auto head = peek_raw();
    if (head)
        position_ += head->size;
    return head;
}

Result<void, DecodeError> Reader::skip_tags() {
    // Tags can be stacked, so this goes on until another kind of head stands at position_. A tag
    // with nothing behind it ends as incomplete input.
    for (;;) {
        auto head = peek_raw();
        if (!head)
            return std::unexpected(head.error());
        if (head->major != Major::Tag)
            return {};
        (void)read_head();
    }
}

// Moves position_ past any tags but leaves the item's own head unread. Calling it again gives the
// same head, and the offset in that head is the item's, not the tag's.
Result<Head, DecodeError> Reader::peek() {
    if (auto skipped = skip_tags(); !skipped)
        return std::unexpected(skipped.error());
    auto head = peek_raw();
    // A break stands only where an indefinite container or string ends, which `next` consumes.
    if (head && head->major == Major::Simple && head->indefinite) {
        return std::unexpected(syntax(head->offset));
    }
    return head;
}

Result<std::uint64_t, DecodeError> Reader::read_unsigned() {
    // Tags are walked here rather than by peek(), which would drop the bignum tags and leave a
    // bare byte string that is no integer. Other tags are dropped just the same. For example, c2
    // 41 05 reads as 5.
    for (;;) {
        auto head = peek_raw();
        if (!head)
            return std::unexpected(head.error());
        if (head->major != Major::Tag)
            break;
        (void)read_head();
        if (head->argument == positive_bignum_tag || head->argument == negative_bignum_tag) {
            return read_bignum(*head);
        }
    }
    auto head = peek();
    if (!head)
        return std::unexpected(head.error());
    if (head->major == Major::Negative) {
        return std::unexpected(decode_error::Semantic{head->offset, "unexpected negative integer"});
    }
    // Fixed text: callers rely on it.
    if (head->major != Major::Unsigned)
        return std::unexpected(invalid_type(*head, "u64"));
    (void)read_head();
    return head->argument;
}

// The caller has already consumed the tag; it is passed in for its sign and for the offset of
// range errors.
Result<std::uint64_t, DecodeError> Reader::read_bignum(const Head& tag) {
    auto head = peek();
    if (!head)
        return std::unexpected(head.error());
    // Fixed text: callers rely on it.
    if (head->major != Major::Bytes)
        return std::unexpected(invalid_type(*head, "u64"));
    auto magnitude = read_string(Major::Bytes);
    if (!magnitude)
        return std::unexpected(magnitude.error());
    // Tested after the string is read, so a truncated or malformed string is reported as such,
    // ahead of the sign.
    if (tag.argument == negative_bignum_tag) {
        return std::unexpected(decode_error::Semantic{tag.offset, "unexpected negative integer"});
    }
    // Leading zeros add nothing; what is left must fit 64 bits.
    const auto significant = std::ranges::find_if(*magnitude, [](Byte b) { return b != 0; });
    // 00 followed by eight bytes ff still fits, with eight digits left, while 01 followed by eight
    // zero bytes leaves nine and is refused.
    const ByteView digits(significant, magnitude->end());
    if (digits.size() > sizeof(std::uint64_t)) {
        return std::unexpected(decode_error::Semantic{tag.offset, "integer too large"});
    }
    return read_big_endian(digits);
}

Result<bool, DecodeError> Reader::read_bool() {
    auto head = peek();
    if (!head)
        return std::unexpected(head.error());
    if (head->major != Major::Simple || (head->info != 20 && head->info != 21)) {
        return std::unexpected(invalid_type(*head, "a boolean"));
    }
    (void)read_head();
    return head->info == 21;
}

// Expects the caller to have peeked: it takes the raw head at position_, so tags must already be
// gone, and it does not compare that head with `major`, which serves to check the chunks of an
// indefinite string.
Result<Bytes, DecodeError> Reader::read_string(Major major) {
    auto head = read_head();
    if (!head)
        return std::unexpected(head.error());
    Bytes out;
    auto append_definite = [&](const Head& chunk) -> Result<void, DecodeError> {
        // Checked before anything is allocated: a declared length never outgrows the input.
        if (chunk.argument > input_.size() - position_) {
            return std::unexpected(DecodeError::incomplete());
        }
        // The check above bounds the length by the bytes left, so the casts and the advance of
        // position_ stay in range.
        const auto begin = input_.begin() + static_cast<std::ptrdiff_t>(position_);
        out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(chunk.argument));
        position_ += chunk.argument;
        return {};
    };
    if (!head->indefinite) {
        if (auto appended = append_definite(*head); !appended) {
            return std::unexpected(appended.error());
        }
        return out;
    }
    for (;;) {
        auto chunk = read_head();
        if (!chunk)
            return std::unexpected(chunk.error());
        // The break ends the string: 5f 41 01 42 02 03 ff gives 01 02 03.
        if (chunk->major == Major::Simple && chunk->indefinite)
            return out;
        // Chunks are read as raw heads, so a tag between them is refused here as well, as is a
        // nested indefinite string.
        if (chunk->major != major || chunk->indefinite) {
            return std::unexpected(syntax(chunk->offset));
        }
        if (auto appended = append_definite(*chunk); !appended) {
            return std::unexpected(appended.error());
        }
    }
}

// Takes either form of a buffer, a byte string or an array of integers up to 255, and gives the
// same bytes for both.
Result<Bytes, DecodeError> Reader::read_byte_buffer() {
    auto head = peek();
    if (!head)
        return std::unexpected(head.error());
    if (head->major == Major::Bytes)
        return read_string(Major::Bytes);
    if (head->major != Major::Array)
        return std::unexpected(invalid_type(*head, "byte buffer"));
    auto array = enter_array();
    if (!array)
        return std::unexpected(array.error());
    Bytes out;
    // An element takes at least one byte, so the input left caps the reservation: a head that
    // declares 2^60 elements reserves no more than the bytes actually there.
    if (array->left)
        out.reserve(std::min<std::uint64_t>(*array->left, input_.size() - position_));
    for (;;) {
        // Most elements are a byte of their own (below 24) or 24 and a byte: taken here at once,
        // with the same meaning as the general path below, which takes everything else.
        while (array->left && *array->left > 0 && position_ < input_.size()) {
            // For 83 01 18 c8 05 this loop takes all three elements: 1, 200 and 5. An indefinite
            // array has no count and goes through next() for every element.
            const Byte initial = input_[position_];
            if (initial < 24) {
                out.push_back(initial);
                position_ += 1;
            } else if (initial == 24 && position_ + 1 < input_.size()) {
                out.push_back(input_[position_ + 1]);
                position_ += 2;
            } else {
                // The count is untouched for this element, because next() below counts it off.
                break;
            }
            --*array->left;
        }
        // Needed even when the loop above has used up the count: the false answer is what gives
        // the nesting level back.
        auto more = next(*array);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            return out;
        auto value = read_unsigned();
        if (!value)
            return std::unexpected(value.error());
        // It is the value that counts, not its width: 19 00 05 is accepted as 5, while 19 01 00 is
        // 256 and refused.
        if (*value > 0xff) {
            // Fixed text: callers rely on it.
            return std::unexpected(DecodeError::semantic(
                fmt::format("invalid value: integer `{}`, expected u8", *value)));
        }
        out.push_back(static_cast<Byte>(*value));
    }
}

Result<std::string, DecodeError> Reader::read_text() {
    auto head = peek();
    if (!head)
        return std::unexpected(head.error());
    if (head->major != Major::Text)
        return std::unexpected(invalid_type(*head, "a string"));
    auto bytes = read_string(Major::Text);
    if (!bytes)
        return std::unexpected(bytes.error());
    // Reported at the head kept from peek(), since position_ is already behind the string.
    if (!is_valid_utf8(*bytes))
        return std::unexpected(syntax(head->offset));
    return std::string(bytes->begin(), bytes->end());
}

Result<std::string, DecodeError> Reader::read_key() {
    auto head = peek();
    if (!head)
        return std::unexpected(head.error());
    const bool string = head->major == Major::Text || head->major == Major::Bytes;
    // The declared length is judged from the head, before any key bytes are copied. Indefinite
    // strings declare none, so they are refused as keys.
    if (!string || head->indefinite || head->argument > max_key_size) {
        // Fixed text: callers rely on it.
        return std::unexpected(invalid_type(*head, "str or bytes"));
    }
    auto bytes = read_string(head->major);
    if (!bytes)
        return std::unexpected(bytes.error());
    if (head->major == Major::Text && !is_valid_utf8(*bytes)) {
        return std::unexpected(syntax(head->offset));
    }
    return std::string(bytes->begin(), bytes->end());
}

Result<Container, DecodeError> Reader::enter(Major major, std::string_view expected) {
    auto head = peek();
    if (!head)
        return std::unexpected(head.error());
    if (head->major != major)
        return std::unexpected(invalid_type(*head, expected));
    // Tested after the type and before the head is consumed, so neither refusal takes a level or
    // moves past the container's head.
    if (nesting_left_ == 0)
        return std::unexpected(decode_error::RecursionLimitExceeded{});
    --nesting_left_;
    (void)read_head();
    // An empty `left` marks an indefinite container. For a map the count is of entries, not items,
    // so one true from next() covers a key and its value.
    return Container{head->indefinite ? std::nullopt : std::optional(head->argument)};
}

Result<Container, DecodeError> Reader::enter_array() {
    return enter(Major::Array, "array");
}

Result<Container, DecodeError> Reader::enter_map() {
    return enter(Major::Map, "map");
}

// Counts an element off before it is read: a count of 2 answers true, true, false. Stop at the
// first false, because another call on a definite container would give back a level that was not
// taken.
Result<bool, DecodeError> Reader::next(Container& container) {
    bool more = false;
    if (container.left) {
        more = *container.left > 0;
        if (more)
            --*container.left;
    } else {
        // peek() would refuse the break as a syntax error, and it would also skip a tag in front
        // of one; seen raw, that tag counts as the start of an element, whose read then fails.
        auto head = peek_raw();
        if (!head)
            return std::unexpected(head.error());
        more = !(head->major == Major::Simple && head->indefinite);
        if (!more)
            (void)read_head();
    }
    if (!more)
        ++nesting_left_;
    return more;
}

Result<void, DecodeError> Reader::skip() {
    auto head = peek();
    if (!head)
        return std::unexpected(head.error());
    switch (head->major) {
    case Major::Bytes:
    case Major::Text: {
        auto skipped = read_string(head->major);
        if (!skipped)
            return std::unexpected(skipped.error());
        return {};
    }
    // Recursion is bounded because entering each container uses up a nesting level.
    case Major::Array:
    case Major::Map: {
        auto container = head->major == Major::Array ? enter_array() : enter_map();
        if (!container)
            return std::unexpected(container.error());
        // Both key and value must be skipped for each entry that next() announces.
        const int items_per_entry = head->major == Major::Map ? 2 : 1;
        for (;;) {
            auto more = next(*container);
            if (!more)
                return std::unexpected(more.error());
            if (!*more)
                return {};
            for (int i = 0; i < items_per_entry; ++i) {
                if (auto skipped = skip(); !skipped)
                    return skipped;
            }
        }
    }
    // Integers, floats and other simple values are complete with their head. Tags do not get here,
    // as peek() has passed them.
    default:
        (void)read_head();
        return {};
    }
}

} // namespace platform::cbor
