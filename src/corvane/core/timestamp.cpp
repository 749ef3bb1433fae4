/*
 * Reads the system clock as microseconds, derives hybrid stamps from it, and writes and reads
 * those stamps as CBOR. No state is kept between calls: the order of stamps rests on the previous
 * one that the caller passes in.
 */
#include "corvane/core/timestamp.hpp"

#include "platform/base/invariant.hpp"

#include <fmt/format.h>

namespace corvane::core {

Timestamp Timestamp::now() {
    return from_clock(std::chrono::system_clock::now());
}

Timestamp Timestamp::from_clock(std::chrono::system_clock::time_point reading) {
    const auto since_epoch = reading.time_since_epoch();
    // This has to come before the cast to unsigned, which would turn a negative count into a huge
    // time.
    if (since_epoch.count() < 0)
        platform::invariant_broken("system time went backwards");
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch);
    return {static_cast<std::uint64_t>(micros.count())};
}

HybridTimestamp HybridTimestamp::next(const HybridTimestamp& previous) {
    return next_at(previous, Timestamp::now());
}

HybridTimestamp HybridTimestamp::next_at(const HybridTimestamp& previous, Timestamp now) {
    // After {100, 2}, a reading of 100 gives {100, 3}, while 101 gives {101, 0} and 99 gives {99,
    // 0}.
    if (now.micros == previous.micros)
        return {now.micros, previous.counter + 1};
    return {now.micros, 0};
}

std::string HybridTimestamp::to_string() const {
    return fmt::format("{}/{}", micros, counter);
}

} // namespace corvane::core

namespace platform::cbor {

void Codec<corvane::core::HybridTimestamp>::write(Writer& writer,
                                                  const corvane::core::HybridTimestamp& stamp) {
    writer.begin_array(2);
    writer.write_unsigned(stamp.micros);
    writer.write_unsigned(stamp.counter);
}

Result<corvane::core::HybridTimestamp, DecodeError>
Codec<corvane::core::HybridTimestamp>::read(Reader& reader) {
    auto array = reader.enter_array();
    if (!array)
        return std::unexpected(array.error());
    std::uint64_t fields[2];
    std::size_t count = 0;
    for (;;) {
        auto more = reader.next(*array);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            break;
        // Elements past the second are skipped but still counted, which keeps writes inside the
        // two slots and lets the error give the real length: an array of five reports 5.
        if (count < 2) {
            auto value = reader.read_unsigned();
            if (!value)
                return std::unexpected(value.error());
            fields[count] = *value;
        } else if (auto skipped = reader.skip(); !skipped) {
            return std::unexpected(skipped.error());
        }
        ++count;
    }
    // The slots start uninitialised, so they may be read only once both are known to be filled.
    if (count != 2) {
        // Fixed text: callers rely on it.
        return std::unexpected(DecodeError::semantic(fmt::format(
            "invalid length {}, expected tuple struct HybridTimestamp with 2 elements", count)));
    }
    return corvane::core::HybridTimestamp{fields[0], fields[1]};
}

} // namespace platform::cbor
