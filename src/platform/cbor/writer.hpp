#pragma once

#include "platform/base/bytes.hpp"

#include <cstdint>
#include <string_view>

namespace platform::cbor {

/// Appends CBOR items to a byte buffer: shortest integer heads, definite lengths only.
class Writer {
public:
    explicit Writer(Bytes& out) : out_(out) {}

    void write_unsigned(std::uint64_t value) { write_head(0, value); }
    void write_bytes(ByteView bytes);
    /// A byte buffer as an array with one unsigned integer per byte, the form that records
    /// written by integer-array encoders carry; `Reader::read_byte_buffer` reads both forms.
    void write_byte_integers(ByteView bytes);
    void write_text(std::string_view text);
    void write_bool(bool value) { out_.push_back(value ? 0xf5 : 0xf4); }
    void write_null() { out_.push_back(0xf6); }
    /// Starts an array of `count` items; the caller writes them next.
    void begin_array(std::uint64_t count) { write_head(4, count); }
    /// Starts a map of `count` entries; the caller writes key and value of each next.
    void begin_map(std::uint64_t count) { write_head(5, count); }

private:
    void write_head(std::uint8_t major, std::uint64_t argument);

    Bytes& out_;
};

} // namespace platform::cbor
