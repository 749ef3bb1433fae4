#pragma once

#include <cstdint>
#include <string>

#include "platform/base/result.hpp"
#include "platform/cbor/errors.hpp"
#include "platform/cbor/reader.hpp"
#include "platform/cbor/writer.hpp"

namespace platform::cbor {

/// How a type is written and read as one CBOR item. Specialise it next to the type:
///     static void write(Writer&, const T&);
///     static Result<T, DecodeError> read(Reader&);
template <typename T>
struct Codec;

template <typename T>
concept Encodable = requires(Writer& writer, Reader& reader, const T& value) {
    Codec<T>::write(writer, value);
    { Codec<T>::read(reader) } -> std::same_as<Result<T, DecodeError>>;
};

template <>
struct Codec<std::uint64_t> {
    static void write(Writer& writer, std::uint64_t value) { writer.write_unsigned(value); }
    static Result<std::uint64_t, DecodeError> read(Reader& reader) { return reader.read_unsigned(); }
};

template <>
struct Codec<bool> {
    static void write(Writer& writer, bool value) { writer.write_bool(value); }
    static Result<bool, DecodeError> read(Reader& reader) { return reader.read_bool(); }
};

template <>
struct Codec<std::string> {
    static void write(Writer& writer, const std::string& value) { writer.write_text(value); }
    static Result<std::string, DecodeError> read(Reader& reader) { return reader.read_text(); }
};

template <Encodable T>
void write(Writer& writer, const T& value) {
    Codec<T>::write(writer, value);
}

template <Encodable T>
Result<T, DecodeError> read(Reader& reader) {
    return Codec<T>::read(reader);
}

} // namespace platform::cbor
