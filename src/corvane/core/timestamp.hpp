#pragma once

#include "platform/base/result.hpp"
#include "platform/cbor/codec.hpp"

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>

namespace corvane::core {

/// Microseconds since 1970-01-01 00:00:00 UTC.
struct Timestamp {
    std::uint64_t micros = 0;

    /// The system's real-time clock now.
    static Timestamp now();
    /// A reading of the real-time clock: whole microseconds, the rest dropped. A reading before
    /// the epoch ends the process ("system time went backwards").
    static Timestamp from_clock(std::chrono::system_clock::time_point reading);

    std::string to_string() const { return std::to_string(micros); }
    auto operator<=>(const Timestamp&) const = default;
};

/// Wall-clock microseconds and a counter that tells apart stamps of the same microsecond,
/// ordered as a pair. Whoever stamps keeps the previous stamp and passes it in.
struct HybridTimestamp {
    std::uint64_t micros = 0;
    std::uint64_t counter = 0;

    /// The stamp after `previous`, read from the clock now.
    static HybridTimestamp next(const HybridTimestamp& previous);
    /// The stamp after `previous` at clock reading `now`: the counter goes up within the same
    /// microsecond and starts at 0 in any other, earlier ones included (a clock set back gives
    /// a smaller stamp; nothing here hides that).
    static HybridTimestamp next_at(const HybridTimestamp& previous, Timestamp now);

    /// micros "/" counter, both decimal.
    std::string to_string() const;
    auto operator<=>(const HybridTimestamp&) const = default;
};

} // namespace corvane::core

/// An array of two unsigned integers, micros first.
template <> struct platform::cbor::Codec<corvane::core::HybridTimestamp> {
    static void write(Writer& writer, const corvane::core::HybridTimestamp& stamp);
    static Result<corvane::core::HybridTimestamp, DecodeError> read(Reader& reader);
};
