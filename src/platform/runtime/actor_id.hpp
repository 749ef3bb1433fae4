#pragma once

#include <compare>
#include <cstdint>
#include <fmt/format.h>
#include <functional>

namespace platform::runtime {

/// Names one actor for the life of the process; no two actors ever share one.
class ActorId {
public:
    /// A fresh id, different from every id handed out before.
    static ActorId next();

    std::uint64_t value() const { return value_; }
    auto operator<=>(const ActorId&) const = default;

private:
    explicit ActorId(std::uint64_t value) : value_(value) {}
    std::uint64_t value_;
};

} // namespace platform::runtime

template <> struct std::hash<platform::runtime::ActorId> {
    std::size_t operator()(platform::runtime::ActorId id) const noexcept {
        return std::hash<std::uint64_t>{}(id.value());
    }
};

template <> struct fmt::formatter<platform::runtime::ActorId> : fmt::formatter<std::uint64_t> {
    auto format(platform::runtime::ActorId id, fmt::format_context& context) const {
        return fmt::formatter<std::uint64_t>::format(id.value(), context);
    }
};
