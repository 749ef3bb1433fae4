#pragma once

#include "corvane/ffi/hash.hpp"
#include "corvane/ffi/signature.hpp"
#include "corvane/ffi/verifying_key.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace corvane_ffi {

/// A copy of the signed part of a delivered operation, field by field. Made only by the facade,
/// from a processed operation; immutable.
class Header {
public:
    /// The engine's header behind it; made only by the facade.
    struct Engine;
    explicit Header(std::unique_ptr<const Engine> engine);
    ~Header();

    std::uint64_t version() const;
    /// The author's key.
    std::shared_ptr<VerifyingKey> verifying_key() const;
    /// Throws `InternalFailure` for a header without a signature; every delivered one has one.
    std::shared_ptr<Signature> signature() const;
    /// The size of the operation's body in bytes.
    std::uint64_t payload_size() const;
    /// Throws `InternalFailure` for the header of an operation without a body, which has no
    /// payload hash: look at `Event::body` first.
    std::shared_ptr<Hash> payload_hash() const;
    /// Microseconds since the UNIX epoch, on the author's clock.
    std::uint64_t timestamp() const;
    std::uint64_t seq_num() const;
    /// The previous operation of the log; none for a log's first.
    std::optional<std::shared_ptr<Hash>> backlink() const;
    std::shared_ptr<Hash> log_id() const;
    bool prune_flag() const;
    /// The operation's id, computed anew from the header with its signature.
    std::shared_ptr<Hash> hash() const;

private:
    std::unique_ptr<const Engine> engine_;
};

} // namespace corvane_ffi
