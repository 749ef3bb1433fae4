#pragma once

// A struct written as a CBOR map of its named fields.

#include "platform/cbor/codec.hpp"
#include "platform/cbor/field_errors.hpp"
#include "platform/cbor/map_entries.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace platform::cbor {

/// One named field of `T`, read and written by the codec of its type `M`.
template <typename T, typename M> struct Field {
    std::string_view name;
    M T::*member;
};

template <typename M> inline constexpr bool is_optional_field = false;
template <typename M> inline constexpr bool is_optional_field<std::optional<M>> = true;

/// The codec of a struct that lists its fields, in the order it declares them, and what a reader
/// expected when it found no map:
///     static constexpr auto fields = std::tuple{Field{"total_bytes", &PreSync::total_bytes}};
///     static constexpr std::string_view expected = "struct PreSync";
/// It writes the fields in their order; a reader takes them in any order, drops keys it does not
/// know, refuses a field given twice, and refuses a field left out unless it is optional (then
/// it is none). The struct is built from the fields once all are read, so it needs no default.
template <typename T> struct FieldsCodec {
    static constexpr std::size_t count = std::tuple_size_v<decltype(T::fields)>;

    static void write(Writer& writer, const T& value) {
        writer.begin_map(count);
        std::apply(
            [&](const auto&... field) {
                ((writer.write_text(field.name), cbor::write(writer, value.*field.member)), ...);
            },
            T::fields);
    }

    static Result<T, DecodeError> read(Reader& reader) {
        return read_indexed(reader, std::make_index_sequence<count>{});
    }

private:
    template <std::size_t I>
    using MemberOf =
        std::remove_cvref_t<decltype(std::declval<T&>().*(std::get<I>(T::fields).member))>;

    template <std::size_t... I>
    static Result<T, DecodeError> read_indexed(Reader& reader, std::index_sequence<I...>) {
        auto head = reader.peek();
        if (!head)
            return std::unexpected(head.error());
        if (head->major != Major::Map)
            return std::unexpected(Reader::invalid_type(*head, T::expected));
        std::tuple<std::optional<MemberOf<I>>...> read_values;
        auto read = read_fields(reader, [&](std::string_view key) -> Result<bool, DecodeError> {
            Result<bool, DecodeError> known = false; // unknown keys are dropped
            (void)((key == std::get<I>(T::fields).name &&
                    (known = read_field_once(reader, std::get<I>(read_values), key), true)) ||
                   ...);
            return known;
        });
        if (!read)
            return std::unexpected(read.error());
        std::optional<DecodeError> missing;
        ((missing = missing ? missing
                            : check_present<MemberOf<I>>(std::get<I>(read_values),
                                                         std::get<I>(T::fields).name)),
         ...);
        if (missing)
            return std::unexpected(*missing);
        return T{take<MemberOf<I>>(std::get<I>(read_values))...};
    }

    template <typename M>
    static std::optional<DecodeError> check_present(const std::optional<M>& slot,
                                                    std::string_view name) {
        if (slot || is_optional_field<M>)
            return std::nullopt;
        return missing_field(name);
    }

    template <typename M> static M take(std::optional<M>& slot) {
        if constexpr (is_optional_field<M>) {
            return slot ? *std::move(slot) : M{};
        } else {
            return *std::move(slot);
        }
    }
};

} // namespace platform::cbor
