/*
 * Defines a 32-byte hash value with its parse errors and CBOR form. Parsing goes through
 * from_slice or from_str, which return a HashError on bad input, while digest and the array
 * constructor cannot fail that way.
 */
#pragma once

#include "corvane/core/fixed_bytes.hpp"
#include "platform/base/error.hpp"

#include <compare>
#include <string>
#include <string_view>

namespace corvane::core {

namespace hash_error {
// For 31 bytes: "invalid hash length 31 bytes, expected 32 bytes".
struct InvalidLength {
    static constexpr std::string_view name = "InvalidLength";
    static constexpr std::string_view text = "invalid hash length {} bytes, expected {} bytes";
    // fixed_from_slice fills these by position, so the given length must stay first.
    std::size_t given;
    std::size_t expected;
};
struct InvalidHexEncoding {
    static constexpr std::string_view name = "InvalidHexEncoding";
    static constexpr std::string_view text = "invalid hex encoding in hash string";
};
} // namespace hash_error

class HashError
    : public platform::ErrorOf<hash_error::InvalidLength, hash_error::InvalidHexEncoding> {
    using ErrorOf::ErrorOf;
};

/// A BLAKE3 digest of 32 bytes. It names operations and payloads.
class Hash {
public:
    static constexpr std::size_t size = 32;
    using displayed_as_hex = void;

    explicit Hash(const platform::ByteArray<size>& bytes) : bytes_(bytes) {}

    /// The BLAKE3 hash of `data`.
    static Hash digest(platform::ByteView data);
    static platform::Result<Hash, HashError> from_slice(platform::ByteView bytes);
    static platform::Result<Hash, HashError> from_str(std::string_view text);

    const platform::ByteArray<size>& as_bytes() const { return bytes_; }
    /// 64 lowercase hex digits.
    std::string to_hex() const { return platform::to_hex(bytes_); }

    // Compares byte by byte from the first, which also gives equality and lets hashes be keys in
    // ordered containers.
    auto operator<=>(const Hash&) const = default;

private:
    platform::ByteArray<size> bytes_;
};

} // namespace corvane::core

template <>
struct platform::cbor::Codec<corvane::core::Hash>
    : corvane::core::FixedBytesCodec<corvane::core::Hash> {};
