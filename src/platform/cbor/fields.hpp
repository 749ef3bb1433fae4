#pragma once

// A struct written as a CBOR map of its named fields.

#include "platform/cbor/codec.hpp"
#include "platform/cbor/field_errors.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

namespace platform::cbor {

/// One named field of `T`, read and written by the codec of its type `M`.
template <typename T, typename M> struct Field {
    std::string_view name;
    M T::*member;
};

/// The codec of a struct that lists its fields and what a reader expected when it found no map:
///     static constexpr auto fields = std::tuple{Field{"total_bytes", &PreSync::total_bytes}};
///     static constexpr std::string_view expected = "struct PreSync";
/// It writes the fields in their order; a reader takes them in any order, drops keys it does not
/// know, and refuses a field given twice or left out.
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
        auto head = reader.peek();
        if (!head)
            return std::unexpected(head.error());
        if (head->major != Major::Map)
            return std::unexpected(Reader::invalid_type(*head, T::expected));
        auto map = reader.enter_map();
        if (!map)
            return std::unexpected(map.error());
        T value{};
        std::array<bool, count> seen{};
        for (;;) {
            auto more = reader.next(*map);
            if (!more)
                return std::unexpected(more.error());
            if (!*more)
                break;
            auto key = reader.read_key();
            if (!key)
                return std::unexpected(key.error());
            if (auto field = read_field(reader, *key, value, seen); !field) {
                return std::unexpected(field.error());
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!seen[i])
                return std::unexpected(missing_field(name_of(i)));
        }
        return value;
    }

private:
    static std::string_view name_of(std::size_t index) {
        return std::apply(
            [&](const auto&... field) {
                const std::array<std::string_view, count> names{field.name...};
                return names[index];
            },
            T::fields);
    }

    static Result<void, DecodeError> read_field(Reader& reader, std::string_view key, T& value,
                                                std::array<bool, count>& seen) {
        return read_field_at(reader, key, value, seen, std::make_index_sequence<count>{});
    }

    template <std::size_t... I>
    static Result<void, DecodeError> read_field_at(Reader& reader, std::string_view key, T& value,
                                                   std::array<bool, count>& seen,
                                                   std::index_sequence<I...>) {
        Result<void, DecodeError> outcome;
        const bool known =
            ((key == std::get<I>(T::fields).name &&
              (outcome = read_into(reader, value, seen, std::get<I>(T::fields), I), true)) ||
             ...);
        if (!known)
            return reader.skip(); // unknown keys are dropped
        return outcome;
    }

    template <typename M>
    static Result<void, DecodeError> read_into(Reader& reader, T& value,
                                               std::array<bool, count>& seen,
                                               const Field<T, M>& field, std::size_t index) {
        if (seen[index])
            return std::unexpected(duplicate_field(field.name));
        auto read = cbor::read<M>(reader);
        if (!read)
            return std::unexpected(read.error());
        value.*field.member = *std::move(read);
        seen[index] = true;
        return {};
    }
};

} // namespace platform::cbor
