#pragma once

// What the gossip layer needs of the node's endpoint, and nothing more: its identity, and a way
// to reach a peer by id alone. The node adapts its endpoint to this; addresses are its business.

#include "platform/base/result.hpp"
#include "platform/overlay/ids.hpp"
#include "platform/quic/connection.hpp"
#include "platform/runtime/task.hpp"

#include <string>

namespace platform::overlay {

class Transport {
public:
    virtual ~Transport() = default;

    /// The key the endpoint proves in its handshakes; the layer's own identity.
    virtual PeerId own_id() const = 0;
    /// An established connection to `peer` under `alpn`, or why there is none. Called on the
    /// layer's own thread, possibly for several peers side by side.
    virtual runtime::Task<Result<quic::Connection, std::string>> dial(PeerId peer,
                                                                      quic::Alpn alpn) = 0;
};

} // namespace platform::overlay
