#include "corvane/ffi/signing_key.hpp"

#include "corvane/ffi/conversion.hpp"
#include "corvane/ffi/signing_key_pair.hpp"
#include "platform/base/hex.hpp"

namespace corvane_ffi {

SigningKey::SigningKey(std::unique_ptr<Pair> pair) : pair_(std::move(pair)) {}

SigningKey::~SigningKey() = default;

platform::Result<std::shared_ptr<SigningKey>, ConversionError>
SigningKey::from_bytes(platform::ByteView value) {
    return then_make(exact_bytes<32>(value), [](const auto& seed) {
        return std::shared_ptr<SigningKey>(
            new SigningKey(std::make_unique<Pair>(corvane::core::SigningKey::from_seed(seed))));
    });
}

platform::Result<std::shared_ptr<SigningKey>, ConversionError>
SigningKey::from_hex(std::string_view value) {
    return from_hex_as_bytes<SigningKey>(value);
}

std::shared_ptr<SigningKey> SigningKey::generate() {
    return std::shared_ptr<SigningKey>(
        new SigningKey(std::make_unique<Pair>(corvane::core::SigningKey::new_random())));
}

std::shared_ptr<Signature> SigningKey::sign(platform::ByteView bytes) const {
    return std::shared_ptr<Signature>(
        new Signature(corvane::core::ed25519_sign(pair_->key, bytes).as_bytes()));
}

platform::Bytes SigningKey::to_bytes() const {
    const auto secret = pair_->key.to_bytes();
    return {secret.data(), secret.data() + 32};
}

std::string SigningKey::to_hex() const {
    const auto secret = pair_->key.to_bytes();
    return platform::to_hex({secret.data(), 32});
}

std::shared_ptr<VerifyingKey> SigningKey::verifying_key() const {
    return std::shared_ptr<VerifyingKey>(new VerifyingKey(pair_->key.verifying_key().as_bytes()));
}

} // namespace corvane_ffi
