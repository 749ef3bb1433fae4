/*
 * Turns each delivery from the node into one call on the board's own code: a cell goes to the
 * screen, a presence message into the peer table with this machine's clock time, and stream events
 * and errors are dropped.
 */
#include "quillmesh/board_callbacks.hpp"

#include "corvane/ffi/ephemeral_message.hpp"
#include "corvane/ffi/processed_operation.hpp"
#include "quillmesh/board.hpp"

namespace quillmesh {

void CursorHandler::on_event(corvane_ffi::StreamEvent) {}

void CursorHandler::on_error(corvane_ffi::StreamError) {}

void CursorHandler::on_operation(std::shared_ptr<corvane_ffi::ProcessedOperation> processed,
                                 corvane_ffi::Source) {
    draw_received_cell(screen_, log_, processed->author()->to_hex(), processed->message());
}

void PresenceHandler::on_message(std::shared_ptr<corvane_ffi::EphemeralMessage> message) {
    take_presence(peers_, log_, message->author()->to_hex(), message->body(), WallClock::now());
}

} // namespace quillmesh
