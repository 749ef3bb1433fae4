#pragma once

#include "platform/quic/stream_buffers.hpp"
#include "platform/runtime/byte_stream.hpp"
#include "platform/runtime/parking_lot.hpp"

#include <cstdint>
#include <optional>

namespace platform::quic {

/// One bidirectional stream, shared by its two halves and the I/O thread under the connection's
/// mutex. Both halves and the transport wait and wake on `waiters`.
struct StreamState {
    explicit StreamState(std::int64_t stream_id, std::size_t send_capacity)
        : id(stream_id), send(send_capacity) {}

    std::int64_t id;

    SendBuffer send;
    bool finish_requested = false;
    bool finish_sent = false;
    bool send_blocked = false; // flow control holds the unsent bytes back
    /// The transport sends no more on it (the peer asked it to stop, or the stream closed
    /// unfinished): the writer fails from here on.
    bool send_stopped = false;

    ReceiveBuffer receive;
    bool peer_finished = false;
    bool peer_reset = false;
    bool read_stopped = false; // the receiving half was dropped
    std::uint64_t unreturned_credit = 0;

    /// Set when the connection has ended; every later call of either half fails with it.
    std::optional<runtime::StreamError> failure;
    runtime::ParkingLot waiters;
};

} // namespace platform::quic
