#pragma once

#include "platform/addressing/endpoint_id.hpp"
#include "platform/addressing/socket_address.hpp"
#include "platform/base/bytes.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <variant>

namespace platform::addressing {

/// An address of another carrier, opaque here: a carrier id and its data. Short data is held
/// inline in a fixed array, longer data in a list; which a carrier uses is its own choice.
struct InlineCustomData {
    static constexpr std::size_t capacity = 30;
    std::uint8_t size = 0; // of the bytes, which are the first `size` of the array
    std::array<std::uint8_t, capacity> bytes{};
    friend auto operator<=>(const InlineCustomData&, const InlineCustomData&) = default;
};

struct CustomAddress {
    using Inline = InlineCustomData;
    static constexpr std::size_t inline_capacity = InlineCustomData::capacity;

    std::uint64_t id = 0;
    std::variant<Inline, Bytes> data;

    friend auto operator<=>(const CustomAddress&, const CustomAddress&) = default;
};

/// Everything known about how to reach one endpoint: its id, the relay servers it can be reached
/// through (their URLs), its direct addresses, and entries of other carriers. Each set is held
/// in ascending order, and relays come before direct addresses before custom entries.
struct EndpointAddress {
    EndpointId id;
    std::set<std::string> relay_urls;
    std::set<SocketAddress> ip_addresses;
    std::set<CustomAddress> custom;

    friend bool operator==(const EndpointAddress&, const EndpointAddress&) = default;
};

} // namespace platform::addressing
