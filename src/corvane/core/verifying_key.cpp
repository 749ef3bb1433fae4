#include "corvane/core/verifying_key.hpp"

#include "platform/crypto/ed25519.hpp"

#include <array>

namespace corvane::core {
namespace {

/// Keys this thread has recently found on the curve. The check costs a fifth of a signature
/// verification, and a batch of received operations names the same few authors again and again;
/// a hit is exact (all 32 bytes compared), so the cache never admits a key that was not checked.
class CheckedKeys {
public:
    bool contains(const platform::ByteArray<32>& key) const { return slots_[slot(key)] == key; }
    void insert(const platform::ByteArray<32>& key) { slots_[slot(key)] = key; }

private:
    static constexpr std::size_t slot_count = 64;
    static std::size_t slot(const platform::ByteArray<32>& key) {
        return (key[0] ^ key[17] ^ key[31]) % slot_count;
    }

    // Starts as all zeros, which is a point of the curve (y = 0), so an empty slot is no lie.
    std::array<platform::ByteArray<32>, slot_count> slots_{};
};

bool is_curve_point(const platform::ByteArray<32>& key) {
    thread_local CheckedKeys checked;
    if (checked.contains(key))
        return true;
    if (!platform::crypto::ed25519_is_curve_point(key))
        return false;
    checked.insert(key);
    return true;
}

} // namespace

platform::Result<VerifyingKey, IdentityError> VerifyingKey::from_slice(platform::ByteView bytes) {
    auto array = fixed_from_slice<size, IdentityError, identity_error::InvalidLength>(bytes);
    if (!array)
        return std::unexpected(array.error());
    if (!is_curve_point(*array)) {
        return std::unexpected(
            identity_error::InvalidKey{"the bytes are not a point of the Ed25519 curve"});
    }
    return VerifyingKey(*array);
}

platform::Result<VerifyingKey, IdentityError> VerifyingKey::from_str(std::string_view text) {
    return fixed_from_str<VerifyingKey, identity_error::InvalidHexEncoding>(text);
}

bool ed25519_verify(const VerifyingKey& key, platform::ByteView message,
                    const Signature& signature) {
    return platform::crypto::ed25519_verify(key.as_bytes(), message, signature.as_bytes());
}

} // namespace corvane::core
