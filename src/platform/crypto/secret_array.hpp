#pragma once

#include "platform/base/bytes.hpp"

#include <cstddef>

namespace platform::crypto {

/// Overwrites `size` bytes at `data` in a way the compiler may not remove.
void wipe(void* data, std::size_t size);

/// Secret key material: copied only on purpose, wiped when it goes. It has no text or debug form
/// of its own, so it cannot slip into a log line or an error message.
template <std::size_t N> class SecretArray {
public:
    SecretArray() = default;
    explicit SecretArray(const ByteArray<N>& bytes) : bytes_(bytes) {}
    SecretArray(const SecretArray&) = default;
    SecretArray& operator=(const SecretArray&) = default;
    SecretArray(SecretArray&& other) noexcept : bytes_(other.bytes_) { other.clear(); }
    SecretArray& operator=(SecretArray&& other) noexcept {
        if (this != &other) {
            bytes_ = other.bytes_;
            other.clear();
        }
        return *this;
    }
    ~SecretArray() { clear(); }

    Byte* data() { return bytes_.data(); }
    const Byte* data() const { return bytes_.data(); }
    static constexpr std::size_t size() { return N; }

private:
    void clear() { wipe(bytes_.data(), N); }

    ByteArray<N> bytes_{};
};

} // namespace platform::crypto
