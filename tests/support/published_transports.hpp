#pragma once

// Waiting for a node's endpoint to have published its addresses, for tests and benchmarks that
// hand them to another node as peer discovery would.

#include "corvane/addrs/transport_info.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/net/address_book/address_book.hpp"
#include "platform/runtime/task.hpp"

#include <optional>

namespace test_support {

/// The node's own signed addresses, once its endpoint has published some into `book`; none when
/// the book's watch ends first.
inline platform::runtime::Task<std::optional<corvane::addrs::TransportInfo>>
published_transports(corvane::net::AddressBook book, corvane::core::VerifyingKey node_id) {
    auto subscription = co_await book.watch_node_info(node_id, false);
    if (!subscription)
        co_return std::nullopt;
    while (auto update = co_await subscription->receive()) {
        const auto& info = update->value;
        if (info && info->transports && !info->transports->addresses().empty())
            co_return info->transports;
    }
    co_return std::nullopt;
}

} // namespace test_support
