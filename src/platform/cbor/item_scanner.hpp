#pragma once

#include "platform/base/bytes.hpp"
#include "platform/base/error.hpp"
#include "platform/base/result.hpp"
#include "platform/cbor/errors.hpp"
#include "platform/cbor/reader.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::cbor {

namespace scan_error {
using decode_error::RecursionLimitExceeded;
using decode_error::Syntax;
struct TooLarge {
    static constexpr std::string_view name = "TooLarge";
    static constexpr std::string_view text = "item larger than {} bytes";
    std::size_t limit;
};
} // namespace scan_error

/// Why the bytes can never become an item: malformed, nested too deeply, or too large.
class ScanError
    : public ErrorOf<scan_error::Syntax, scan_error::RecursionLimitExceeded, scan_error::TooLarge> {
public:
    using ErrorOf::ErrorOf;
};

/// Finds where the first CBOR item of a buffer ends while its bytes arrive piece by piece. It
/// keeps its place between calls, so an item that arrives in many small pieces is walked once
/// in all, not once per piece; a reader that takes items off a stream decodes an item only when
/// it is complete.
///
/// It checks what `Reader` checks of the structure (heads, breaks, chunks of indefinite strings,
/// the nesting limit) and nothing of the meaning, and it refuses an item that grows past
/// `max_item_size`, as soon as a declared length shows it, without waiting for the bytes.
class ItemScanner {
public:
    explicit ItemScanner(std::size_t max_item_size,
                         std::size_t nesting_limit = Reader::default_nesting_limit);

    /// Goes on over `buffered`, which holds the bytes given to earlier calls at its front,
    /// unchanged, and maybe more behind them. Gives the size of the first item once it is
    /// complete, and then starts afresh for an item at the front of the next buffer; gives
    /// `std::nullopt` while the item needs more bytes.
    Result<std::optional<std::size_t>, ScanError> scan(ByteView buffered);

private:
    /// An array or map (items left to come, or indefinite), or an indefinite string, which
    /// holds chunks of its own major type until a break.
    struct Open {
        Major major;
        bool indefinite;
        std::uint64_t items_left;
    };

    Result<bool, ScanError> step(ByteView buffered);
    /// Passes over a run of unsigned integers below 256 inside a definite array, as byte
    /// buffers written as arrays are: one at a time through `step` costs most of a scan.
    void skip_small_integers(ByteView buffered);
    void reset();
    /// One item has ended: counts it in the containers around it, closing those it fills.
    void complete_item();
    Result<bool, ScanError> open(Major major, bool indefinite, std::uint64_t items);

    std::size_t max_item_size_;
    std::size_t nesting_limit_;
    std::size_t position_ = 0;
    std::uint64_t string_left_ = 0; // bytes of a definite string still to pass over
    bool after_tag_ = false;
    bool complete_ = false;
    std::size_t depth_ = 0; // arrays and maps open
    std::vector<Open> open_;
};

} // namespace platform::cbor
