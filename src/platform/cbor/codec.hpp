/*
 * Maps C++ types to CBOR items through specialisations of `Codec`, with the free functions `write`
 * and `read` as the entry points. The codecs for optionals and lists call the codec of their
 * element type, so they nest. Each read takes its item from the shared `Reader` and hands the
 * first error straight back to its caller.
 */
#pragma once

#include "platform/base/result.hpp"
#include "platform/cbor/errors.hpp"
#include "platform/cbor/reader.hpp"
#include "platform/cbor/writer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::cbor {

/// How a type is written and read as one CBOR item. Specialise it next to the type:
///     static void write(Writer&, const T&);
///     static Result<T, DecodeError> read(Reader&);
template <typename T> struct Codec;

// A type without a `Codec` fails this constraint at the call, since the primary template is only
// declared. The read result must be exactly `Result<T, DecodeError>`, not merely something
// convertible to it.
template <typename T>
concept Encodable = requires(Writer& writer, Reader& reader, const T& value) {
    Codec<T>::write(writer, value);
    { Codec<T>::read(reader) } -> std::same_as<Result<T, DecodeError>>;
};

template <> struct Codec<std::uint64_t> {
    static void write(Writer& writer, std::uint64_t value) { writer.write_unsigned(value); }
    static Result<std::uint64_t, DecodeError> read(Reader& reader) {
        return reader.read_unsigned();
    }
};

template <> struct Codec<bool> {
    static void write(Writer& writer, bool value) { writer.write_bool(value); }
    static Result<bool, DecodeError> read(Reader& reader) { return reader.read_bool(); }
};

template <> struct Codec<std::string> {
    static void write(Writer& writer, const std::string& value) { writer.write_text(value); }
    static Result<std::string, DecodeError> read(Reader& reader) { return reader.read_text(); }
};

/// An optional value: null when absent. A reader also takes undefined for absent.
template <typename T> struct Codec<std::optional<T>> {
    // The encoding of `T` must never itself be null, as the reader would take it for an absent
    // value. In a nested optional, an outer value holding an empty inner one reads back as an
    // empty outer one.
    static void write(Writer& writer, const std::optional<T>& value) {
        if (value) {
            Codec<T>::write(writer, *value);
        } else {
            writer.write_null();
        }
    }
    static Result<std::optional<T>, DecodeError> read(Reader& reader) {
        // Peeking leaves the item in place, so that `Codec<T>` can still read it from its start.
        auto head = reader.peek();
        if (!head)
            return std::unexpected(head.error());
        if (is_null_or_undefined(*head)) {
            // The null has to be consumed here, or the next read would meet it again.
            if (auto skipped = reader.skip(); !skipped)
                return std::unexpected(skipped.error());
            return std::nullopt;
        }
        auto value = Codec<T>::read(reader);
        if (!value)
            return std::unexpected(value.error());
        return std::optional<T>(*std::move(value));
    }
};

/// A list: an array of its elements in order. A reader takes definite and indefinite arrays and
/// never reserves more than the input can hold.
template <typename T> struct Codec<std::vector<T>> {
    static void write(Writer& writer, const std::vector<T>& values) {
        // The count goes out ahead of the elements, so lists are written with a definite length;
        // an empty list is just an array of zero.
        writer.begin_array(values.size());
        for (const auto& value : values)
            Codec<T>::write(writer, value);
    }
    static Result<std::vector<T>, DecodeError> read(Reader& reader) {
        auto head = reader.peek();
        if (!head)
            return std::unexpected(head.error());
        // Checked before entering the array so that the error names what was expected here, "a
        // sequence".
        if (head->major != Major::Array)
            return std::unexpected(Reader::invalid_type(*head, "a sequence"));
        auto array = reader.enter_array();
        if (!array)
            return std::unexpected(array.error());
        std::vector<T> values;
        for (;;) {
            // `next` tells three outcomes apart: an error, the end of the array (false), and a
            // further element (true). It is asked before each element, so an empty array returns
            // an empty list without calling `Codec<T>`.
            auto more = reader.next(*array);
            if (!more)
                return std::unexpected(more.error());
            if (!*more)
                return values;
            auto value = Codec<T>::read(reader);
            // One bad element fails the whole list; the elements read before it are dropped.
            if (!value)
                return std::unexpected(value.error());
            values.push_back(*std::move(value));
        }
    }
};

template <Encodable T> void write(Writer& writer, const T& value) {
    Codec<T>::write(writer, value);
}

// `T` cannot be deduced from the reader, so callers name it, as in
// `cbor::read<LogSyncMessage>(reader)`, whereas `write` deduces it from the value.
template <Encodable T> Result<T, DecodeError> read(Reader& reader) {
    return Codec<T>::read(reader);
}

} // namespace platform::cbor
