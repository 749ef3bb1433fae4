#pragma once

// A variant written as a CBOR map that names its alternative under "type" and, when the
// alternative has content, carries the content under "value".

#include "platform/cbor/codec.hpp"
#include "platform/cbor/field_errors.hpp"
#include "platform/cbor/map_entries.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::cbor {

/// An alternative names itself with `static constexpr std::string_view tag`. One without
/// content is an empty struct; any other has a `Codec` that writes and reads its content.
template <typename T>
concept TaggedAlternative = requires {
    { T::tag } -> std::convertible_to<std::string_view>;
};

template <typename A> inline constexpr bool has_content = !std::is_empty_v<A>;

/// The codec of `E`, which derives from its `Variant` of tagged alternatives and names itself
/// (`static constexpr std::string_view name`) for the error texts.
///
/// A writer puts "type" first. A reader takes the keys in any order and drops other keys; a
/// "value" met before "type" is passed over and read once the type is known, in the reader's text
/// form: keys, hashes and identifiers in it are hex text, and the "type" of a message nested in
/// it may also be a map of one entry from the variant's name or index to null.
template <typename E> struct AdjacentlyTaggedCodec {
    using Variant = typename E::Variant;
    static constexpr std::size_t count = std::variant_size_v<Variant>;

    static void write(Writer& writer, const E& value) {
        std::visit(
            [&](const auto& alternative) {
                using A = std::decay_t<decltype(alternative)>;
                writer.begin_map(has_content<A> ? 2 : 1);
                writer.write_text("type");
                writer.write_text(A::tag);
                if constexpr (has_content<A>) {
                    writer.write_text("value");
                    cbor::write(writer, alternative);
                }
            },
            static_cast<const Variant&>(value));
    }

    static Result<E, DecodeError> read(Reader& reader) {
        std::optional<std::size_t> index;
        std::optional<std::size_t> kept_value; // where a "value" read before "type" starts
        bool value_seen = false;
        std::optional<E> result;
        auto read = read_fields(reader, [&](std::string_view key) -> Result<bool, DecodeError> {
            Result<void, DecodeError> entry;
            if (key == "type") {
                entry = read_type(reader, index, kept_value, result);
            } else if (key == "value") {
                if (value_seen)
                    return std::unexpected(duplicate_field("value"));
                value_seen = true;
                entry = index ? read_content(reader, *index, result)
                              : (kept_value = reader.position(), reader.skip());
            } else {
                return false;
            }
            if (!entry)
                return std::unexpected(entry.error());
            return true;
        });
        if (!read)
            return std::unexpected(read.error());
        if (!index)
            return std::unexpected(missing_field("type"));
        if (!value_seen) {
            if (!unit_at(*index))
                return std::unexpected(missing_field("value"));
            result = unit_value(*index);
        }
        return *std::move(result);
    }

private:
    static Result<void, DecodeError> read_type(Reader& reader, std::optional<std::size_t>& index,
                                               std::optional<std::size_t> kept_value,
                                               std::optional<E>& result) {
        if (index)
            return std::unexpected(duplicate_field("type"));
        auto read = read_tag(reader);
        if (!read)
            return std::unexpected(read.error());
        index = *read;
        if (!kept_value)
            return {};
        const std::size_t after_type = reader.position();
        const bool outer_form = reader.text_form();
        reader.seek(*kept_value);
        reader.set_text_form(true);
        auto content = read_content(reader, *index, result);
        reader.set_text_form(outer_form);
        reader.seek(after_type);
        return content;
    }

    static Result<std::size_t, DecodeError> read_tag(Reader& reader) {
        auto head = reader.peek();
        if (!head)
            return std::unexpected(head.error());
        if (reader.text_form())
            return read_text_form_tag(reader, *head);
        // Fixed text: callers rely on it.
        Result<std::string, DecodeError> name =
            std::unexpected(Reader::invalid_type(*head, "enum"));
        if (head->major == Major::Text) {
            name = reader.read_text();
        } else if (head->major == Major::Bytes) {
            auto bytes = reader.read_byte_buffer();
            if (!bytes)
                return std::unexpected(bytes.error());
            name = std::string(bytes->begin(), bytes->end());
        }
        if (!name)
            return std::unexpected(name.error());
        return index_of(*name);
    }

    /// A tag in the text form: the variant's name as text, or a map of one entry whose key is
    /// the name or the index and whose value is null.
    static Result<std::size_t, DecodeError> read_text_form_tag(Reader& reader, const Head& head) {
        if (head.major == Major::Text) {
            auto name = reader.read_text();
            if (!name)
                return std::unexpected(name.error());
            return index_of(*name);
        }
        if (head.major != Major::Map) {
            // Fixed text: callers rely on it.
            return std::unexpected(Reader::invalid_type(head, "string or map"));
        }
        // An indefinite map tells its size only at its end, after the entry has been read.
        if (!head.indefinite && head.argument != 1)
            return std::unexpected(not_single_entry());
        auto map = reader.enter_map();
        if (!map)
            return std::unexpected(map.error());
        auto entry = reader.next(*map);
        if (!entry || !*entry)
            return std::unexpected(entry ? not_single_entry() : entry.error());
        auto index = read_variant_identifier(reader);
        if (!index)
            return index;
        if (auto unit = read_unit(reader); !unit)
            return std::unexpected(unit.error());
        auto more = reader.next(*map);
        if (!more || *more)
            return std::unexpected(more ? not_single_entry() : more.error());
        return index;
    }

    static DecodeError not_single_entry() {
        // Fixed text: callers rely on it.
        return DecodeError::semantic("invalid value: map, expected map with a single key");
    }

    /// A variant named by its name, as text or bytes, or by its index.
    static Result<std::size_t, DecodeError> read_variant_identifier(Reader& reader) {
        auto head = reader.peek();
        if (!head)
            return std::unexpected(head.error());
        if (head->major == Major::Unsigned) {
            auto index = reader.read_unsigned();
            if (!index)
                return std::unexpected(index.error());
            if (*index >= count) {
                // Fixed text: callers rely on it.
                return std::unexpected(DecodeError::semantic(
                    fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < {}",
                                *index, count)));
            }
            return static_cast<std::size_t>(*index);
        }
        if (head->major != Major::Text && head->major != Major::Bytes) {
            // Fixed text: callers rely on it.
            return std::unexpected(Reader::invalid_type(*head, "variant identifier"));
        }
        auto name = reader.read_key();
        if (!name)
            return std::unexpected(name.error());
        return index_of(*name);
    }

    static Result<void, DecodeError> read_unit(Reader& reader) {
        auto head = reader.peek();
        if (!head)
            return std::unexpected(head.error());
        if (!is_null_or_undefined(*head))
            return std::unexpected(Reader::invalid_type(*head, "unit variant"));
        return reader.skip();
    }

    static Result<std::size_t, DecodeError> index_of(std::string_view name) {
        for (std::size_t i = 0; i < count; ++i) {
            if (name == tags()[i])
                return i;
        }
        std::string expected = "one of ";
        for (std::size_t i = 0; i < count; ++i) {
            expected += fmt::format("{}`{}`", i == 0 ? "" : ", ", tags()[i]);
        }
        return std::unexpected(DecodeError::semantic(
            fmt::format("unknown variant `{}`, expected {}", name, expected)));
    }

    static constexpr std::array<std::string_view, count> tags() {
        return tags_of(std::make_index_sequence<count>{});
    }
    template <std::size_t... I>
    static constexpr std::array<std::string_view, count> tags_of(std::index_sequence<I...>) {
        return {std::variant_alternative_t<I, Variant>::tag...};
    }

    static bool unit_at(std::size_t index) {
        return unit_at_of(index, std::make_index_sequence<count>{});
    }
    template <std::size_t... I>
    static bool unit_at_of(std::size_t index, std::index_sequence<I...>) {
        return ((index == I && !has_content<std::variant_alternative_t<I, Variant>>) || ...);
    }

    static E unit_value(std::size_t index) {
        return unit_value_of(index, std::make_index_sequence<count>{});
    }
    template <std::size_t... I>
    static E unit_value_of(std::size_t index, std::index_sequence<I...>) {
        std::optional<E> out;
        ((index == I ? (emplace_unit<I>(out), 0) : 0), ...);
        return *std::move(out);
    }
    template <std::size_t I> static void emplace_unit(std::optional<E>& out) {
        using A = std::variant_alternative_t<I, Variant>;
        if constexpr (!has_content<A>)
            out.emplace(A{});
    }

    static Result<void, DecodeError> read_content(Reader& reader, std::size_t index,
                                                  std::optional<E>& result) {
        return read_content_of(reader, index, result, std::make_index_sequence<count>{});
    }
    template <std::size_t... I>
    static Result<void, DecodeError> read_content_of(Reader& reader, std::size_t index,
                                                     std::optional<E>& result,
                                                     std::index_sequence<I...>) {
        Result<void, DecodeError> outcome;
        ((index == I ? (outcome = read_alternative<I>(reader, result), 0) : 0), ...);
        return outcome;
    }

    template <std::size_t I>
    static Result<void, DecodeError> read_alternative(Reader& reader, std::optional<E>& result) {
        using A = std::variant_alternative_t<I, Variant>;
        if constexpr (has_content<A>) {
            auto content = cbor::read<A>(reader);
            if (!content)
                return std::unexpected(content.error());
            result.emplace(*std::move(content));
        } else {
            // A variant without content may still carry a "value", which must then be empty.
            auto head = reader.peek();
            if (!head)
                return std::unexpected(head.error());
            const bool empty = is_null_or_undefined(*head);
            if (!empty) {
                // Fixed text: callers rely on it.
                return std::unexpected(Reader::invalid_type(
                    *head, fmt::format("unit variant {}::{}", E::name, A::tag)));
            }
            if (auto skipped = reader.skip(); !skipped)
                return skipped;
            result.emplace(A{});
        }
        return {};
    }
};

} // namespace platform::cbor
