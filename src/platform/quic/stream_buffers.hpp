#pragma once

// The bytes of one stream on their way out and in. Plain data: the connection's mutex guards
// them, the writer and reader on their loops and the I/O thread each take it.

#include "platform/base/bytes.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace platform::quic {

/// Bytes written to a stream, kept until the peer has acknowledged them: the transport sends
/// and resends straight from this memory, so a byte moves or changes only after its ack.
class SendBuffer {
public:
    /// A run of bytes ready to be sent, in place.
    struct Piece {
        const Byte* data;
        std::size_t size;
    };

    explicit SendBuffer(std::size_t capacity) : capacity_(capacity) {}

    /// Copies as much of `bytes` as fits below the capacity; returns how much.
    std::size_t append(ByteView bytes);
    /// Up to `max_pieces` runs covering the bytes not yet handed to the transport.
    std::vector<Piece> unsent(std::size_t max_pieces) const;
    void mark_sent(std::size_t count) { sent_ += count; }
    /// The peer acknowledged everything below `offset`; memory before it is released.
    void acknowledge(std::uint64_t offset);

    std::size_t room() const { return capacity_ - static_cast<std::size_t>(end_ - acked_); }
    bool all_sent() const { return sent_ == end_; }
    bool all_acked() const { return acked_ == end_; }
    std::uint64_t end() const { return end_; }
    std::uint64_t sent() const { return sent_; }

private:
    static constexpr std::size_t chunk_size = 16 * 1024;
    struct Chunk {
        std::array<Byte, chunk_size> bytes;
    };

    std::size_t capacity_;
    std::deque<std::unique_ptr<Chunk>> chunks_;
    std::uint64_t base_ = 0; // stream offset of the first chunk's first byte
    std::uint64_t acked_ = 0;
    std::uint64_t sent_ = 0;
    std::uint64_t end_ = 0;
};

/// Bytes received in order and not yet read.
class ReceiveBuffer {
public:
    void append(ByteView bytes);
    /// Moves up to `out.size()` bytes into `out`; returns how many.
    std::size_t take(std::span<Byte> out);
    std::size_t size() const { return bytes_.size() - head_; }

private:
    Bytes bytes_;
    std::size_t head_ = 0;
};

} // namespace platform::quic
