/*
 * Holds a stream's outgoing bytes in fixed chunks that stay in place until acknowledged, and its
 * incoming bytes in one array with a read position. Sending positions are absolute stream offsets,
 * with base_ <= acked_ <= end_; subtracting base_ gives the place within the chunks.
 */
#include "platform/quic/stream_buffers.hpp"

#include <algorithm>
#include <cstring>

namespace platform::quic {

std::size_t SendBuffer::append(ByteView bytes) {
    const std::size_t count = std::min(bytes.size(), room());
    std::size_t done = 0;
    while (done < count) {
        // With base_ at 0 and end_ at 16384, the one existing chunk is full, at is 0, and a second
        // chunk is added.
        const std::size_t at = static_cast<std::size_t>(end_ - base_) % chunk_size;
        if (at == 0 && end_ - base_ == chunks_.size() * chunk_size)
            chunks_.push_back(std::make_unique<Chunk>());
        const std::size_t step = std::min(count - done, chunk_size - at);
        std::memcpy(chunks_.back()->bytes.data() + at, bytes.data() + done, step);
        done += step;
        end_ += step;
    }
    return count;
}

std::vector<SendBuffer::Piece> SendBuffer::unsent(std::size_t max_pieces) const {
    std::vector<Piece> pieces;
    std::uint64_t at = sent_;
    while (at < end_ && pieces.size() < max_pieces) {
        const std::size_t index = static_cast<std::size_t>((at - base_) / chunk_size);
        const std::size_t within = static_cast<std::size_t>((at - base_) % chunk_size);
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size - within, end_ - at));
        pieces.push_back({chunks_[index]->bytes.data() + within, step});
        at += step;
    }
    return pieces;
}

void SendBuffer::acknowledge(std::uint64_t offset) {
    // The clamp ignores an older offset and keeps acked_ from passing end_, which would make
    // room() wrong.
    acked_ = std::max(acked_, std::min(offset, end_));
    // Only whole chunks are released: an acknowledgement up to 20000 frees the first 16384 bytes
    // and keeps the second chunk.
    while (!chunks_.empty() && acked_ - base_ >= chunk_size) {
        chunks_.pop_front();
        base_ += chunk_size;
    }
}

void ReceiveBuffer::append(ByteView bytes) {
    if (head_ > 0 && head_ == bytes_.size()) {
        bytes_.clear();
        head_ = 0;
    }
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::size_t ReceiveBuffer::take(std::span<Byte> out) {
    const std::size_t count = std::min(out.size(), size());
    std::memcpy(out.data(), bytes_.data() + head_, count);
    head_ += count;
    // Compact once the read part outweighs the rest, so memory follows what is unread.
    if (head_ > bytes_.size() / 2) {
        // With 10 bytes held, reading 6 moves the other 4 to the front; reading 5 moves nothing.
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    return count;
}

} // namespace platform::quic
