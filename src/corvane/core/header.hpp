#pragma once

#include "corvane/core/hash.hpp"
#include "corvane/core/identifier.hpp"
#include "corvane/core/signature.hpp"
#include "corvane/core/signing_key.hpp"
#include "corvane/core/verifying_key.hpp"
#include "platform/base/result.hpp"
#include "platform/cbor/codec.hpp"
#include "platform/cbor/errors.hpp"
#include "platform/cbor/writer.hpp"

#include <cstdint>
#include <optional>

namespace corvane::core {

using platform::cbor::DecodeError;
using platform::cbor::EncodeError;

/// The header's further fields, in the order they are written.
struct Extensions {
    /// The author asks that the earlier operations of this log be dropped.
    bool prune_flag = false;
    LogId log_id;
    /// Written as 1; no reader looks at it.
    std::uint64_t version = 1;

    bool operator==(const Extensions&) const = default;
};

/// The signed part of an operation, encoded as a CBOR array in the order of its fields. The
/// optional fields are left out of the array, not written as null: the signature while the
/// header is being built, the payload hash exactly when there is no payload, the backlink
/// exactly for the first operation of a log.
struct Header {
    std::uint64_t version = 1;
    VerifyingKey verifying_key;
    std::optional<Signature> signature;
    std::uint64_t payload_size = 0;
    std::optional<Hash> payload_hash;
    std::uint64_t timestamp = 0;
    std::uint64_t seq_num = 0;
    std::optional<Hash> backlink;
    Extensions extensions;

    void serialize(platform::cbor::Writer& writer) const;
    platform::Result<platform::Bytes, EncodeError> encode() const;
    /// The encoding, for hashing and signing: writing into memory does not fail.
    platform::Bytes to_bytes() const;
    /// BLAKE3 of the encoding as the header stands, with its signature when it has one.
    Hash compute_hash() const;
    /// The bytes a signature covers: the encoding of the header without its signature.
    platform::Bytes signed_bytes() const;

    /// Signs `signed_bytes` with `key` and sets the signature.
    void sign(const SigningKey& key);
    /// Whether the header carries a signature by its author over its own re-encoding.
    bool verify_signature() const;

    /// One header from the start of `bytes`; bytes after it are not looked at.
    static platform::Result<Header, DecodeError> deserialize(platform::ByteView bytes);
    /// One header as the next item of `reader`, in either form `deserialize` takes.
    static platform::Result<Header, DecodeError> read(platform::cbor::Reader& reader);

    bool operator==(const Header&) const = default;
};

} // namespace corvane::core

/// A header inside another record is its structured array, as `serialize` writes it.
template <> struct platform::cbor::Codec<corvane::core::Header> {
    static void write(Writer& writer, const corvane::core::Header& header) {
        header.serialize(writer);
    }
    static Result<corvane::core::Header, DecodeError> read(Reader& reader) {
        return corvane::core::Header::read(reader);
    }
};
