/*
 * Keeps the handlers in an ordered map without any locking of its own; tasks that share a table go
 * through the lock of `SharedProtocolTable`.
 */
#include "corvane/net/endpoint/protocol_table.hpp"

namespace corvane::net {

void ProtocolTable::insert(const platform::quic::Alpn& id, std::shared_ptr<AlpnHandler> handler) {
    handlers_.insert_or_assign(id, std::move(handler));
}

std::shared_ptr<AlpnHandler> ProtocolTable::find(const platform::quic::Alpn& id) const {
    const auto found = handlers_.find(id);
    // The returned copy keeps the handler alive even if a later `insert` replaces its entry.
    return found == handlers_.end() ? nullptr : found->second;
}

std::vector<platform::quic::Alpn> ProtocolTable::identifiers() const {
    std::vector<platform::quic::Alpn> ids;
    ids.reserve(handlers_.size());
    for (const auto& [id, handler] : handlers_)
        ids.push_back(id);
    return ids;
}

} // namespace corvane::net
