#pragma once

#include "corvane/ffi/identifier.hpp"
#include "corvane/ffi/verifying_key.hpp"
#include "platform/base/bytes.hpp"

#include <cstdint>
#include <memory>

namespace corvane_ffi {

/// One ephemeral message of another node, verified against its author's key. Immutable; the
/// client keeps it as long as it likes.
class EphemeralMessage {
public:
    /// The engine's message behind it; made only by the facade.
    struct Engine;
    explicit EphemeralMessage(std::unique_ptr<const Engine> engine);
    ~EphemeralMessage();

    /// The sender's key.
    std::shared_ptr<VerifyingKey> author() const;
    platform::Bytes body() const;
    /// Microseconds since the UNIX epoch on the sender's clock, as the sender stamped it.
    std::uint64_t timestamp() const;
    /// The topic it arrived on.
    std::shared_ptr<Topic> topic() const;

private:
    std::unique_ptr<const Engine> engine_;
};

} // namespace corvane_ffi
