#pragma once

// The two halves of a QUIC bidirectional stream, as the node's protocols use byte streams.

#include "platform/runtime/byte_stream.hpp"

#include <memory>

namespace platform::quic {

struct ConnectionLease;
struct StreamState;

/// The sending half. Dropping it unfinished finishes it: what was written still arrives.
class SendStream final : public runtime::SendStream {
public:
    SendStream(std::shared_ptr<ConnectionLease> lease, std::shared_ptr<StreamState> state);
    SendStream(SendStream&&) noexcept = default;
    SendStream& operator=(SendStream&&) = delete;
    ~SendStream() override;

    runtime::Task<Result<std::size_t, runtime::StreamError>> write(ByteView bytes) override;
    runtime::Task<Result<void, runtime::StreamError>> flush() override;
    runtime::Task<Result<void, runtime::StreamError>> finish() override;

private:
    std::shared_ptr<ConnectionLease> lease_;
    std::shared_ptr<StreamState> state_;
};

/// The receiving half. Dropping it before the end asks the peer to stop sending.
class RecvStream final : public runtime::RecvStream {
public:
    RecvStream(std::shared_ptr<ConnectionLease> lease, std::shared_ptr<StreamState> state);
    RecvStream(RecvStream&&) noexcept = default;
    RecvStream& operator=(RecvStream&&) = delete;
    ~RecvStream() override;

    runtime::Task<Result<std::size_t, runtime::StreamError>> read(std::span<Byte> buffer) override;

private:
    std::shared_ptr<ConnectionLease> lease_;
    std::shared_ptr<StreamState> state_;
};

/// Both halves of one stream.
struct BiStream {
    SendStream send;
    RecvStream recv;
};

} // namespace platform::quic
