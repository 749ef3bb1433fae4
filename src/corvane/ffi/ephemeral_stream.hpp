#pragma once

#include "corvane/ffi/ephemeral_message.hpp"
#include "corvane/ffi/ephemeral_stream_errors.hpp"
#include "corvane/ffi/future.hpp"
#include "corvane/ffi/identifier.hpp"
#include "platform/base/bytes.hpp"

#include <memory>
#include <variant>

namespace corvane_ffi {

/// The sending side of a topic's ephemeral messages: signed, stamped, never stored. Its
/// callback receives the others' messages for as long as the topic's overlay delivers them,
/// also after this object is released.
class EphemeralStream : public std::enable_shared_from_this<EphemeralStream> {
public:
    /// The engine's stream behind it; made only by the facade.
    struct Engine;
    explicit EphemeralStream(std::unique_ptr<Engine> engine);
    ~EphemeralStream();

    /// Stamps, signs and hands `message` to the topic's overlay; ends once it is queued there,
    /// without waiting for any peer.
    Future<std::monostate, EphemeralPublishError> publish(platform::ByteView message);
    std::shared_ptr<Topic> topic() const;

private:
    std::unique_ptr<Engine> engine_;
};

} // namespace corvane_ffi
