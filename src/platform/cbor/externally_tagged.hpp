#pragma once

// A variant written as a CBOR map of one entry: the alternative's name, then its content.

#include "platform/cbor/codec.hpp"

#include <cstddef>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace platform::cbor {

/// An open one-entry variant map: its name has been read, its content comes next.
struct VariantEntry {
    std::string name;
    Container map;
};

/// Reads up to the content of a variant: the item must be a map of the definite length 1 (a
/// bare name, or a map of another length, is refused as not `expected`).
Result<VariantEntry, DecodeError> enter_variant(Reader& reader, std::string_view expected);
/// Closes a variant map after its content.
Result<void, DecodeError> leave_variant(Reader& reader, VariantEntry& entry);
/// The refusal of a name that is none of `known`.
DecodeError unknown_variant(std::string_view name, std::initializer_list<std::string_view> known);

/// The codec of `E`, which derives from its `Variant`; each alternative names itself with
/// `static constexpr std::string_view tag` and has a `Codec` for its content. `E` names itself
/// for the error texts with `static constexpr std::string_view expected`.
template <typename E> struct ExternallyTaggedCodec {
    using Variant = typename E::Variant;

    static void write(Writer& writer, const E& value) {
        std::visit(
            [&](const auto& alternative) {
                using A = std::decay_t<decltype(alternative)>;
                writer.begin_map(1);
                writer.write_text(A::tag);
                cbor::write(writer, alternative);
            },
            static_cast<const Variant&>(value));
    }

    static Result<E, DecodeError> read(Reader& reader) {
        auto entry = enter_variant(reader, E::expected);
        if (!entry)
            return std::unexpected(entry.error());
        auto value = read_alternative(reader, entry->name,
                                      std::make_index_sequence<std::variant_size_v<Variant>>{});
        if (!value)
            return value;
        if (auto left = leave_variant(reader, *entry); !left)
            return std::unexpected(left.error());
        return value;
    }

private:
    template <std::size_t... I>
    static Result<E, DecodeError> read_alternative(Reader& reader, std::string_view name,
                                                   std::index_sequence<I...>) {
        std::optional<Result<E, DecodeError>> read;
        (void)((name == std::variant_alternative_t<I, Variant>::tag &&
                (read = read_as<std::variant_alternative_t<I, Variant>>(reader), true)) ||
               ...);
        if (!read) {
            return std::unexpected(
                unknown_variant(name, {std::variant_alternative_t<I, Variant>::tag...}));
        }
        return *std::move(read);
    }

    template <typename A> static Result<E, DecodeError> read_as(Reader& reader) {
        auto content = cbor::read<A>(reader);
        if (!content)
            return std::unexpected(content.error());
        return E{*std::move(content)};
    }
};

} // namespace platform::cbor
