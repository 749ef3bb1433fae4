#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane_ffi {

/// An error value of the facade: one variant of its enumeration and the engine's text for it.
/// No engine type crosses to the client; the variant is what it branches on. `Enumeration`
/// gives the enumeration's `name`, its `Variant`s and their `variant_names` in declared order.
template <typename Enumeration> struct FlatError {
    using Variant = typename Enumeration::Variant;

    Variant variant;
    std::string message;

    std::string_view variant_name() const {
        return Enumeration::variant_names[static_cast<std::size_t>(variant)];
    }
    /// As a client shows it: the enumeration's name, the variant's name and the message, each
    /// after a colon and a blank but the first.
    std::string display() const {
        return std::string(Enumeration::name) + ": " + std::string(variant_name()) + ": " + message;
    }
};

} // namespace corvane_ffi
