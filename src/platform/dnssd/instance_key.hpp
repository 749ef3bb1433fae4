#pragma once

#include "platform/base/bytes.hpp"

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace platform::dnssd {

/// The 32-byte public key a service instance is named after. The engine maps it to its own
/// endpoint id; this layer only needs the bytes and their label.
struct InstanceKey {
    ByteArray<32> bytes{};

    /// The instance label: the key in lower-case base32 without padding, 52 characters.
    std::string label() const;
    /// The key a heard label names, if the label is exactly 52 base32 characters of a point on
    /// the Ed25519 curve. Anything else names no node, and the instance is dropped.
    static std::optional<InstanceKey> from_label(std::string_view label);

    auto operator<=>(const InstanceKey&) const = default;
};

} // namespace platform::dnssd
