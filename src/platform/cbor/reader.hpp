#pragma once

#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"
#include "platform/cbor/errors.hpp"
#include "platform/cbor/head.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::cbor {

/// An array or map being read; `Reader::next` walks its items.
struct Container {
    std::optional<std::uint64_t> left; // items (map: entries) still to come; none if indefinite
};

/// Reads CBOR items from memory, one call per item, with the leniency the engine's records need:
/// tags in front of items are skipped, indefinite lengths are accepted, and a byte buffer may also
/// be written as an array of small integers.
///
/// Limits, because the input comes from peers: every array or map entered, also while skipping,
/// uses one level of the nesting limit; nothing is allocated from a declared length beyond the
/// bytes that remain; map keys are definite strings of at most `max_key_size` bytes. Running out
/// of input is `DecodeError::incomplete()`, so that a caller reading a stream can wait for more.
class Reader {
public:
    static constexpr std::size_t default_nesting_limit = 256;
    static constexpr std::size_t max_key_size = 4096;

    explicit Reader(ByteView input, std::size_t nesting_limit = default_nesting_limit)
        : input_(input), nesting_left_(nesting_limit) {}
    /// The reader only looks at its input: whoever reads owns the bytes.
    explicit Reader(Bytes&&, std::size_t = default_nesting_limit) = delete;

    std::size_t position() const { return position_; }
    /// Goes back to where an item started that was passed over before, to read it again once
    /// what came after it has told how to read it. The nesting of the skipped item was checked
    /// then, so reading it again from the same level fits the same limit.
    void seek(std::size_t position) { position_ = position; }

    /// Whether keys, hashes, signatures and identifiers are read in their text form, as hex
    /// text, instead of as bytes. A value met before the type that tells how to read it is read
    /// again in this form once the type is known (see `AdjacentlyTaggedCodec`).
    bool text_form() const { return text_form_; }
    void set_text_form(bool text_form) { text_form_ = text_form; }

    /// The head of the next item, tags skipped, without consuming it.
    Result<Head, DecodeError> peek();

    Result<std::uint64_t, DecodeError> read_unsigned();
    Result<bool, DecodeError> read_bool();
    /// A byte string (definite, or indefinite with its chunks joined) or an array of unsigned
    /// integers of at most 255, one a byte.
    Result<Bytes, DecodeError> read_byte_buffer();
    /// A text string, definite or indefinite, which must be valid UTF-8.
    Result<std::string, DecodeError> read_text();
    /// A map key or variant name: a definite text string (valid UTF-8) or byte string.
    Result<std::string, DecodeError> read_key();

    Result<Container, DecodeError> enter_array();
    Result<Container, DecodeError> enter_map();
    /// Whether `container` has another item (map: another entry); the caller then reads exactly
    /// that item (map: key and value). At the end it gives the nesting level back.
    Result<bool, DecodeError> next(Container& container);

    /// Skips one item of any kind, with everything nested in it.
    Result<void, DecodeError> skip();

    /// The error for an item that is not what the caller expected.
    static DecodeError invalid_type(const Head& found, std::string_view expected);

private:
    Result<Head, DecodeError> read_head();
    Result<Head, DecodeError> peek_raw() const;
    Result<void, DecodeError> skip_tags();
    Result<Bytes, DecodeError> read_string(Major major);
    Result<Container, DecodeError> enter(Major major, std::string_view expected);
    Result<std::uint64_t, DecodeError> read_bignum(const Head& tag);

    ByteView input_;
    std::size_t position_ = 0;
    std::size_t nesting_left_;
    bool text_form_ = false;
};

} // namespace platform::cbor
