#pragma once

#include "platform/base/bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::crypto {

/// A pseudo-random generator on the ChaCha20 stream cipher: the same seed gives the same values
/// on every machine, so that a run can be replayed from its seed, while a seed from the secure
/// source makes the values unpredictable. Not for keys: those come from the secure source itself.
class SeededRandom {
public:
    static constexpr std::size_t seed_size = 32;

    explicit SeededRandom(const ByteArray<seed_size>& seed);
    /// Seeded from the operating system's secure random source.
    static SeededRandom from_secure_source();

    std::uint64_t next_u64();
    /// A value in [low, high], every one equally likely. `low` must not exceed `high`.
    std::uint64_t uniform(std::uint64_t low, std::uint64_t high);
    /// True with the given probability; 0 and below never, 1 and above always.
    bool bernoulli(double probability);
    /// One of `items`, every one equally likely; null when there is none.
    template <typename T> const T* choose(std::span<const T> items) {
        if (items.empty())
            return nullptr;
        return &items[uniform(0, items.size() - 1)];
    }

private:
    void refill();

    static constexpr std::size_t buffer_size = 256; // four blocks of the cipher

    ByteArray<seed_size> key_;
    std::uint64_t next_block_ = 0;
    ByteArray<buffer_size> buffer_{};
    std::size_t used_ = buffer_size;
};

} // namespace platform::crypto
