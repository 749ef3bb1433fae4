#pragma once

// The head that starts every CBOR item: an initial byte, then up to eight bytes of argument.

#include "platform/base/big_endian.hpp"
#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"
#include "platform/cbor/errors.hpp"

#include <cstddef>
#include <cstdint>

namespace platform::cbor {

enum class Major : std::uint8_t {
    Unsigned = 0,
    Negative = 1,
    Bytes = 2,
    Text = 3,
    Array = 4,
    Map = 5,
    Tag = 6,
    Simple = 7,
};

/// The head of one item: its major type and argument (value, length, or simple value).
struct Head {
    Major major;
    std::uint8_t info;      // the additional information of the initial byte
    std::uint64_t argument; // 0 when the length is indefinite
    bool indefinite;        // additional information 31: an indefinite length, or a break
    std::size_t offset;     // where the head starts in the input
    std::size_t size;       // its bytes, the initial byte included
};

/// Null or undefined: what stands for an absent value.
inline bool is_null_or_undefined(const Head& head) {
    return head.major == Major::Simple && (head.info == 22 || head.info == 23);
}

/// Whether a head of `major` may have additional information 31: strings, arrays and maps of
/// indefinite length, and the break (a simple value) that ends them. An integer or a tag may not.
inline bool may_be_indefinite(Major major) {
    return major == Major::Bytes || major == Major::Text || major == Major::Array ||
           major == Major::Map || major == Major::Simple;
}

/// Decodes the head at `at`. The input ending inside it is `DecodeError::incomplete()`, and
/// reserved additional information (28 to 30) a syntax error at `at`; whether the head may stand
/// where it does, indefinite or not, is for the caller to judge.
inline Result<Head, DecodeError> decode_head(ByteView input, std::size_t at) {
    if (at >= input.size())
        return std::unexpected(DecodeError::incomplete());
    const Byte initial = input[at];
    Head head{static_cast<Major>(initial >> 5),
              static_cast<std::uint8_t>(initial & 0x1f),
              0,
              false,
              at,
              1};
    if (head.info < 24) {
        head.argument = head.info;
    } else if (head.info <= 27) {
        const std::size_t width = std::size_t{1} << (head.info - 24);
        if (input.size() - at - 1 < width)
            return std::unexpected(DecodeError::incomplete());
        head.argument = read_big_endian(input.subspan(at + 1, width));
        head.size += width;
    } else if (head.info == 31) {
        head.indefinite = true;
    } else {
        return std::unexpected(decode_error::Syntax{at});
    }
    return head;
}

} // namespace platform::cbor
