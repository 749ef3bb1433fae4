#pragma once

// Error types as closed sets of cases. A case is an aggregate that names itself and its text:
//
// clang-format off
//     struct InvalidLength {
//         static constexpr std::string_view name = "InvalidLength";
//         static constexpr std::string_view text =
//             "invalid hash length {} bytes, expected {} bytes";
//         std::size_t given;
//         std::size_t expected;
//     };
//     class HashError : public platform::ErrorOf<InvalidLength, InvalidHexEncoding> {
//         using ErrorOf::ErrorOf;
//     };
// clang-format on
//
// The text's placeholders take the fields in declaration order, so a case is written once and
// both its display text and its debug form follow from it. Fields are counted by aggregate
// initialisation; a case therefore holds at most four fields, and no built-in arrays (brace
// elision would count their elements). A `std::array` such as a `ByteArray` is one field, shown
// as its hex digits.
//
// Texts are part of the interface: callers show and compare them, and some reach peers. Where one
// reads like a slip ("inexistant", "panicked", "u64") and must stay, the line above it says
// `// Fixed text: ... rely on it.`, so that nobody mends it.

#include <concepts>
#include <cstddef>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

struct ErrorTag {};

template <typename T>
concept Error = std::derived_from<T, ErrorTag>;

template <typename T>
concept ErrorCase = requires {
    { T::name } -> std::convertible_to<std::string_view>;
    { T::text } -> std::convertible_to<std::string_view>;
};

namespace error_detail {

struct AnyField {
    template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, AnyField>) operator T() const;
};

template <typename T, std::size_t... I>
constexpr bool brace_constructible(std::index_sequence<I...>) {
    return requires {
        T{(void(I), AnyField{})...};
    };
}

/// The largest count of initialisers the case takes. Counting up would stop early at a field
/// that cannot be left out, such as an inner error without a default.
template <typename T, std::size_t N = 4> constexpr std::size_t field_count() {
    if constexpr (N == 0 || brace_constructible<T>(std::make_index_sequence<N>{})) {
        return N;
    } else {
        return field_count<T, N - 1>();
    }
}

template <typename T, typename F> decltype(auto) apply_fields(const T& value, F&& f) {
    constexpr std::size_t count = field_count<T>();
    static_assert(!brace_constructible<T>(std::make_index_sequence<5>{}),
                  "an error case holds at most four fields");
    if constexpr (count == 0) {
        return f();
    } else if constexpr (count == 1) {
        const auto& [a] = value;
        return f(a);
    } else if constexpr (count == 2) {
        const auto& [a, b] = value;
        return f(a, b);
    } else if constexpr (count == 3) {
        const auto& [a, b, c] = value;
        return f(a, b, c);
    } else {
        const auto& [a, b, c, d] = value;
        return f(a, b, c, d);
    }
}

std::string quote_text(std::string_view text);
std::string hex_text(const unsigned char* data, std::size_t size);

/// Byte sequences (arrays and vectors of bytes) show as their hex digits.
template <typename T>
concept ByteSequence = requires(const T& value) {
    { value.data() } -> std::convertible_to<const unsigned char*>;
    value.size();
};

template <typename T> std::string debug_field(const T& field) {
    if constexpr (Error<T>) {
        return field.debug();
    } else if constexpr (ByteSequence<T>) {
        return hex_text(field.data(), field.size());
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return quote_text(field);
    } else if constexpr (requires {
                             field.has_value();
                             *field;
                         }) {
        // Fixed text: callers rely on it.
        return field ? "Some(" + debug_field(*field) + ")" : std::string("None");
    } else if constexpr (requires { field.debug(); }) {
        return field.debug();
    } else {
        return fmt::format("{}", field);
    }
}

template <typename T> std::string display_field(const T& field) {
    if constexpr (Error<T>) {
        return field.message();
    } else if constexpr (ByteSequence<T>) {
        return hex_text(field.data(), field.size());
    } else if constexpr (requires {
                             field.has_value();
                             *field;
                         } &&
                         !std::is_convertible_v<const T&, std::string_view>) {
        return debug_field(field);
    } else {
        return fmt::format("{}", field);
    }
}

} // namespace error_detail

/// An error that is exactly one of `Cases`.
template <ErrorCase... Cases> class ErrorOf : public ErrorTag {
public:
    template <typename Case>
    requires(std::is_same_v<std::remove_cvref_t<Case>, Cases> || ...) ErrorOf(Case&& error_case)
        : case_(std::forward<Case>(error_case)) {}

    template <typename Case> bool is() const { return std::holds_alternative<Case>(case_); }

    template <typename Case> const Case* get_if() const { return std::get_if<Case>(&case_); }

    const std::variant<Cases...>& cases() const { return case_; }

    /// The case's name, as a debug form starts.
    std::string_view name() const {
        return std::visit([](const auto& c) { return std::string_view(c.name); }, case_);
    }

    /// The display text: the case's text with its fields filled in.
    std::string message() const {
        return std::visit(
            [](const auto& c) {
                return error_detail::apply_fields(c, [&](const auto&... fields) {
                    return fmt::format(fmt::runtime(c.text),
                                       error_detail::display_field(fields)...);
                });
            },
            case_);
    }

    /// The debug form: the case's name, then its fields in parentheses when it has any.
    std::string debug() const {
        return std::visit(
            [](const auto& c) {
                return error_detail::apply_fields(c, [&](const auto&... fields) {
                    std::string out(c.name);
                    if constexpr (sizeof...(fields) > 0) {
                        std::string separator = "(";
                        ((out += separator + error_detail::debug_field(fields), separator = ", "),
                         ...);
                        out += ")";
                    }
                    return out;
                });
            },
            case_);
    }

private:
    std::variant<Cases...> case_;
};

} // namespace platform

template <platform::Error E> struct fmt::formatter<E> : fmt::formatter<std::string_view> {
    auto format(const E& error, fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format(error.message(), context);
    }
};
