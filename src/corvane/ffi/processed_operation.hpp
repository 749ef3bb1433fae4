#pragma once

#include "corvane/ffi/event.hpp"
#include "corvane/ffi/future.hpp"
#include "corvane/ffi/hash.hpp"
#include "corvane/ffi/identifier.hpp"
#include "corvane/ffi/topic_stream_errors.hpp"
#include "corvane/ffi/verifying_key.hpp"
#include "platform/base/bytes.hpp"

#include <cstdint>
#include <memory>
#include <variant>

namespace corvane_ffi {

/// One operation a topic stream delivered, with its message and what the pipeline made of it.
/// Immutable; it keeps its own handle on the stream's cursor, so that it can be acknowledged
/// also after its stream has gone.
class ProcessedOperation : public std::enable_shared_from_this<ProcessedOperation> {
public:
    /// The engine's record and acknowledging handle behind it; made only by the facade.
    struct Engine;
    explicit ProcessedOperation(std::unique_ptr<const Engine> engine);
    ~ProcessedOperation();

    /// Raises the stream's cursor to this operation, in one store transaction; a cursor already
    /// past it stays where it is, and is written again.
    Future<std::monostate, AckedError> ack();
    std::shared_ptr<VerifyingKey> author() const;
    /// The operation's hash.
    std::shared_ptr<Hash> id() const;
    /// The client's payload: the body decoded, or for an operation this node just published the
    /// bytes as they were published.
    platform::Bytes message() const;
    std::shared_ptr<Event> processed() const;
    /// The header's timestamp: microseconds since the UNIX epoch, on the author's clock.
    std::uint64_t timestamp() const;
    std::shared_ptr<Topic> topic() const;

private:
    std::unique_ptr<const Engine> engine_;
};

} // namespace corvane_ffi
