#pragma once

// The engine's side of the facade's ephemeral streams. For the facade's own sources; a client
// sees only ephemeral_stream.hpp and ephemeral_message.hpp.

#include "corvane/ffi/callback_proxies.hpp"
#include "corvane/ffi/ephemeral_message.hpp"
#include "corvane/ffi/ephemeral_stream.hpp"
#include "corvane/node/streams/ephemeral_message.hpp"
#include "corvane/node/streams/ephemeral_stream.hpp"

#include <memory>

namespace corvane_ffi {

struct EphemeralMessage::Engine {
    corvane::node::streams::EphemeralMessage message;
};

struct EphemeralStream::Engine {
    /// Shared with the receive task, which takes the messages; this side only publishes.
    std::shared_ptr<corvane::node::streams::EphemeralStream> stream;
};

/// Starts the task that hands each message `stream` receives to `callback`, on the facade's
/// thread. Nothing holds it: it ends when the topic's overlay stops delivering, or when the
/// callback throws.
void start_ephemeral_stream_task(std::shared_ptr<corvane::node::streams::EphemeralStream> stream,
                                 std::shared_ptr<EphemeralStreamCallback> callback);

} // namespace corvane_ffi
