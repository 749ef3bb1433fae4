#pragma once

#include "platform/base/bytes.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace platform {

/// The number that `bytes`, at most eight of them, spell most significant byte first, as
/// network formats write their lengths, ports and arguments.
constexpr std::uint64_t read_big_endian(ByteView bytes) {
    std::uint64_t value = 0;
    for (const Byte b : bytes)
        value = value << 8 | b;
    return value;
}

/// The `T` whose bytes stand at `at`; the caller has checked that `bytes` holds them.
template <std::unsigned_integral T> constexpr T read_big_endian(ByteView bytes, std::size_t at) {
    return static_cast<T>(read_big_endian(bytes.subspan(at, sizeof(T))));
}

} // namespace platform
