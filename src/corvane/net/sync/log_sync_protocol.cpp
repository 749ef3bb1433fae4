/*
 * Derives a sync overlay's id by hashing 64 bytes, the topic and then a constant suffix, so equal
 * topics give equal ids on every node.
 */
#include "corvane/net/sync/log_sync_protocol.hpp"

#include "corvane/core/hash.hpp"

#include <algorithm>
#include <array>

namespace corvane::net {
namespace {

constexpr std::array<platform::Byte, 32> overlay_suffix = {
    0xfd, 0x06, 0xfb, 0xd9, 0xad, 0xe4, 0xd7, 0xf4, 0x82, 0xb5, 0x96, 0x8e, 0xdc, 0xf4, 0x31, 0xdb,
    0x23, 0x5e, 0xa3, 0xc5, 0xe5, 0x5d, 0x8f, 0xe3, 0x61, 0x3d, 0x26, 0xca, 0x3f, 0xfa, 0x1a, 0xe9};

} // namespace

core::Topic log_sync_overlay_id(const core::Topic& topic) {
    std::array<platform::Byte, 64> input{};
    const auto topic_bytes = topic.as_bytes();
    std::ranges::copy(topic_bytes, input.begin());
    // Bytes 32 to 63, behind the topic's; another order or suffix gives ids that other nodes do
    // not derive.
    std::ranges::copy(overlay_suffix, input.begin() + 32);
    return core::Topic(core::Hash::digest(input).as_bytes());
}

} // namespace corvane::net
