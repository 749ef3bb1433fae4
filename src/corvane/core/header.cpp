/*
 * Turns headers into CBOR and back, and hashes, signs and verifies them over that encoding.
 * Writing follows the one field order in serialize, which encode, to_bytes, compute_hash and
 * signed_bytes build on, so a change to that order or to a field's form changes hashes and
 * signatures alike. Reading walks the same order on one shared Reader and stops at the first
 * error. Verification re-encodes the decoded fields instead of keeping the received bytes.
 */
#include "corvane/core/header.hpp"

#include "platform/base/invariant.hpp"
#include "platform/cbor/codec.hpp"
#include "platform/cbor/field_errors.hpp"
#include "platform/cbor/map_entries.hpp"
#include "platform/cbor/reader.hpp"

namespace corvane::core {
namespace {

using platform::Result;
using platform::cbor::Container;
using platform::cbor::missing_field;
using platform::cbor::read_field_once;
using platform::cbor::read_fields;
using platform::cbor::Reader;
using platform::cbor::Writer;

void serialize_extensions(Writer& writer, const Extensions& extensions) {
    // The count goes out before the entries, so it has to agree with the branch below: 3 with the
    // prune flag, 2 without. A false flag is expressed by leaving its key out.
    writer.begin_map(extensions.prune_flag ? 3 : 2);
    if (extensions.prune_flag) {
        writer.write_text("prune_flag");
        writer.write_bool(true);
    }
    writer.write_text("log_id");
    platform::cbor::write(writer, extensions.log_id);
    writer.write_text("version");
    writer.write_unsigned(extensions.version);
}

Result<Extensions, DecodeError> deserialize_extensions(Reader& reader) {
    // Optionals keep a key that did not come apart from one that came as 0 or false: log_id and
    // version are required, while an absent prune_flag reads as false.
    std::optional<bool> prune_flag;
    std::optional<LogId> log_id;
    std::optional<std::uint64_t> version;
    auto read = read_fields(reader, [&](std::string_view key) -> Result<bool, DecodeError> {
        if (key == "prune_flag")
            return read_field_once(reader, prune_flag, key);
        if (key == "log_id")
            return read_field_once(reader, log_id, key);
        if (key == "version")
            return read_field_once(reader, version, key);
        return false; // unknown fields are dropped, so they are never signed
    });
    if (!read)
        return std::unexpected(read.error());
    if (!log_id)
        return std::unexpected(missing_field("log_id"));
    if (!version)
        return std::unexpected(missing_field("version"));
    return Extensions{prune_flag.value_or(false), *log_id, *version};
}

/// The header's elements in order, each failing with its own text when the array ends first.
class HeaderElements {
public:
    HeaderElements(Reader& reader, Container array) : reader_(reader), array_(array) {}

    template <typename T> Result<T, DecodeError> read(std::string_view missing) {
        // Asking for presence first turns a short array into the field's own message, rather than
        // a decode error from whatever follows the array.
        if (auto present = require(missing); !present)
            return std::unexpected(present.error());
        return platform::cbor::read<T>(reader_);
    }

    Result<Extensions, DecodeError> read_extensions() {
        if (auto present = require("extensions missing"); !present) {
            return std::unexpected(present.error());
        }
        return deserialize_extensions(reader_);
    }

    Result<void, DecodeError> expect_end() {
        auto more = reader_.next(array_);
        if (!more)
            return std::unexpected(more.error());
        if (*more) {
            return std::unexpected(DecodeError::semantic("unexpected excessive fields in header"));
        }
        return {};
    }

private:
    Result<void, DecodeError> require(std::string_view missing) {
        auto more = reader_.next(array_);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            return std::unexpected(DecodeError::semantic(std::string(missing)));
        return {};
    }

    Reader& reader_;
    Container array_;
};

// No element marks whether an optional one follows, so payload_size and seq_num, read just before,
// decide it: a payload_size of 0 with a seq_num of 3 means no payload hash but a backlink, 8
// elements in all. The signature is expected in every case, although serialize can leave it out.
Result<Header, DecodeError> deserialize_array(Reader& reader) {
    auto array = reader.enter_array();
    if (!array)
        return std::unexpected(array.error());
    HeaderElements elements(reader, *array);

    auto version = elements.read<std::uint64_t>("version missing");
    if (!version)
        return std::unexpected(version.error());
    auto verifying_key = elements.read<VerifyingKey>("public key missing");
    if (!verifying_key)
        return std::unexpected(verifying_key.error());
    auto signature = elements.read<Signature>("signature missing");
    if (!signature)
        return std::unexpected(signature.error());
    auto payload_size = elements.read<std::uint64_t>("payload size missing");
    if (!payload_size)
        return std::unexpected(payload_size.error());
    std::optional<Hash> payload_hash;
    if (*payload_size != 0) {
        auto hash = elements.read<Hash>("payload hash missing");
        if (!hash)
            return std::unexpected(hash.error());
        payload_hash = *hash;
    }
    auto timestamp = elements.read<std::uint64_t>("timestamp missing");
    if (!timestamp)
        return std::unexpected(timestamp.error());
    auto seq_num = elements.read<std::uint64_t>("sequence number missing");
    if (!seq_num)
        return std::unexpected(seq_num.error());
    std::optional<Hash> backlink;
    if (*seq_num != 0) {
        auto hash = elements.read<Hash>("backlink missing");
        if (!hash)
            return std::unexpected(hash.error());
        backlink = *hash;
    }
    auto extensions = elements.read_extensions();
    if (!extensions)
        return std::unexpected(extensions.error());
    if (auto end = elements.expect_end(); !end)
        return std::unexpected(end.error());

    // Aggregate initialisation goes by position, so this list has to follow the order of Header's
    // members.
    return Header{*version,   *verifying_key, *signature, *payload_size, payload_hash,
                  *timestamp, *seq_num,       backlink,   *extensions};
}

} // namespace

void Header::serialize(Writer& writer) const {
    // Six elements are written in every case and each optional that is set adds one: a signed
    // first operation with a payload has 6 + 1 + 1 + 0 = 8. Presence alone counts here, while
    // reading goes by payload_size and seq_num, so the two must agree for the header to read back.
    writer.begin_array(6 + (signature ? 1 : 0) + (payload_hash ? 1 : 0) + (backlink ? 1 : 0));
    writer.write_unsigned(version);
    platform::cbor::write(writer, verifying_key);
    if (signature)
        platform::cbor::write(writer, *signature);
    writer.write_unsigned(payload_size);
    if (payload_hash)
        platform::cbor::write(writer, *payload_hash);
    writer.write_unsigned(timestamp);
    writer.write_unsigned(seq_num);
    if (backlink)
        platform::cbor::write(writer, *backlink);
    serialize_extensions(writer, extensions);
}

Result<platform::Bytes, EncodeError> Header::encode() const {
    platform::Bytes out;
    Writer writer(out);
    serialize(writer);
    return out;
}

platform::Bytes Header::to_bytes() const {
    auto encoded = encode();
    // Fixed text: crash reports rely on it.
    if (!encoded)
        platform::invariant_broken("CBOR encoder failed due to an critical IO error");
    return *std::move(encoded);
}

// Sign before taking the hash: setting the signature adds an element to the encoding and so
// changes the digest.
Hash Header::compute_hash() const {
    return Hash::digest(to_bytes());
}

platform::Bytes Header::signed_bytes() const {
    // Working on a copy gives signing and verifying the same bytes, whether or not a signature is
    // already set.
    Header unsigned_header = *this;
    unsigned_header.signature.reset();
    return unsigned_header.to_bytes();
}

// The verifying_key field is covered by the signature but not set from `key` here. It and the
// other fields must be final beforehand, and it must belong to `key` for verify_signature to
// succeed.
void Header::sign(const SigningKey& key) {
    signature = ed25519_sign(key, signed_bytes());
}

bool Header::verify_signature() const {
    return signature && ed25519_verify(verifying_key, signed_bytes(), *signature);
}

Result<Header, DecodeError> Header::deserialize(platform::ByteView bytes) {
    Reader reader(bytes);
    return read(reader);
}

Result<Header, DecodeError> Header::read(Reader& reader) {
    auto head = reader.peek();
    if (!head)
        return std::unexpected(head.error());
    if (head->major != platform::cbor::Major::Bytes)
        return deserialize_array(reader);
    // A byte string reads as a sequence of one-byte integers, so such a header fails at its key.
    auto content = reader.read_byte_buffer();
    if (!content)
        return std::unexpected(content.error());
    // The array form is rebuilt in a local buffer, which has to outlive the reader over it. The
    // outer reader has by then consumed the byte string.
    platform::Bytes as_array;
    Writer writer(as_array);
    writer.write_byte_integers(*content);
    Reader array_reader(as_array);
    return deserialize_array(array_reader);
}

} // namespace corvane::core
