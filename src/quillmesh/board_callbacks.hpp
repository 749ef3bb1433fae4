#pragma once

// What the node calls with the cells and presence of the topic, on the facade's thread, one call
// at a time: each call only decodes, draws or records, and returns, since a slow one would hold
// up every delivery.

#include "corvane/ffi/callbacks.hpp"
#include "platform/terminal/screen.hpp"
#include "quillmesh/json_log.hpp"
#include "quillmesh/peer_table.hpp"

namespace quillmesh {

/// Draws every cell of the topic: the stored ones at the start, then each as it arrives, the
/// participant's own included. It acknowledges nothing: the node's policy does.
class CursorHandler : public corvane_ffi::TopicStreamCallback {
public:
    CursorHandler(platform::terminal::Screen& screen, JsonLog& log) : screen_(screen), log_(log) {}

    void on_event(corvane_ffi::StreamEvent event) override;
    void on_error(corvane_ffi::StreamError error) override;
    void on_operation(std::shared_ptr<corvane_ffi::ProcessedOperation> processed,
                      corvane_ffi::Source source) override;

private:
    platform::terminal::Screen& screen_;
    JsonLog& log_;
};

/// Records each peer's presence in the peer table.
class PresenceHandler : public corvane_ffi::EphemeralStreamCallback {
public:
    PresenceHandler(PeerTable& peers, JsonLog& log) : peers_(peers), log_(log) {}

    void on_message(std::shared_ptr<corvane_ffi::EphemeralMessage> message) override;

private:
    PeerTable& peers_;
    JsonLog& log_;
};

} // namespace quillmesh
