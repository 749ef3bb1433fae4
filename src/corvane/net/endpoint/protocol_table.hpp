#pragma once

#include "corvane/net/endpoint/alpn_handler.hpp"
#include "platform/quic/alpn.hpp"
#include "platform/runtime/rw_lock.hpp"

#include <map>
#include <memory>
#include <vector>

namespace corvane::net {

/// The registered protocol handlers by protocol identifier, in ascending byte order. One entry
/// per identifier; entries are replaced, never removed.
class ProtocolTable {
public:
    /// Puts `handler` under `id`, in place of the handler registered there before, if any.
    void insert(const platform::quic::Alpn& id, std::shared_ptr<AlpnHandler> handler);
    /// A counted reference to the handler of `id`, so that the caller may use it after letting
    /// go of the table; nothing for an identifier nobody registered.
    std::shared_ptr<AlpnHandler> find(const platform::quic::Alpn& id) const;
    /// The identifiers, ascending: what the endpoint accepts in handshakes.
    std::vector<platform::quic::Alpn> identifiers() const;

private:
    std::map<platform::quic::Alpn, std::shared_ptr<AlpnHandler>> handlers_;
};

/// The table as the endpoint actor and its connection actors share it.
using SharedProtocolTable = platform::runtime::RwLock<ProtocolTable>;

} // namespace corvane::net
