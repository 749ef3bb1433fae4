#include "platform/crypto/seeded_random.hpp"

#include "platform/base/invariant.hpp"
#include "platform/crypto/secure_random.hpp"
#include "platform/crypto/sodium.hpp"

#include <cstring>
#include <limits>
#include <sodium.h>

namespace platform::crypto {

namespace {

constexpr std::size_t block_size = 64;

} // namespace

SeededRandom::SeededRandom(const ByteArray<seed_size>& seed) : key_(seed) {
    ensure_sodium();
}

SeededRandom SeededRandom::from_secure_source() {
    ByteArray<seed_size> seed;
    secure_random_fill(seed);
    return SeededRandom(seed);
}

// The key stream of one fixed nonce, block after block: the seed is the key, the block counter
// the position, so the sequence depends on the seed alone.
void SeededRandom::refill() {
    static constexpr ByteArray<buffer_size> zeros{};
    static constexpr ByteArray<crypto_stream_chacha20_NONCEBYTES> nonce{};
    crypto_stream_chacha20_xor_ic(buffer_.data(), zeros.data(), zeros.size(), nonce.data(),
                                  next_block_, key_.data());
    next_block_ += buffer_size / block_size;
    used_ = 0;
}

std::uint64_t SeededRandom::next_u64() {
    if (used_ + sizeof(std::uint64_t) > buffer_.size())
        refill();
    std::uint64_t value;
    std::memcpy(&value, buffer_.data() + used_, sizeof value);
    used_ += sizeof value;
    return value;
}

std::uint64_t SeededRandom::uniform(std::uint64_t low, std::uint64_t high) {
    if (low > high)
        invariant_broken("a uniform range must not end before it starts");
    const std::uint64_t span = high - low;
    if (span == std::numeric_limits<std::uint64_t>::max())
        return next_u64();
    const std::uint64_t count = span + 1;
    // Values past the last whole multiple of `count` would favour the small results: draw again.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                std::numeric_limits<std::uint64_t>::max() % count;
    std::uint64_t value;
    do {
        value = next_u64();
    } while (value >= limit);
    return low + value % count;
}

bool SeededRandom::bernoulli(double probability) {
    if (probability <= 0.0)
        return false;
    if (probability >= 1.0)
        return true;
    // 53 random bits make a double in [0, 1) with every representable step equally likely.
    const double draw = static_cast<double>(next_u64() >> 11) * 0x1.0p-53;
    return draw < probability;
}

} // namespace platform::crypto
