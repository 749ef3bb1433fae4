/*
 * Turns ephemeral messages into CBOR and back. One writer produces both the signed bytes and the
 * wire form, so the two differ by the signature element and the array length alone. Encoding signs
 * the shorter array and then writes the longer one; decoding reads the longer one element by
 * element, rebuilds the shorter one from the values it read and verifies the signature over that.
 * A failure at any step yields no message, without saying which step it was.
 */
#include "corvane/node/streams/ephemeral_message.hpp"

#include "platform/cbor/reader.hpp"
#include "platform/cbor/writer.hpp"

namespace corvane::node::streams {
namespace {

using platform::cbor::Major;
using platform::cbor::Reader;

constexpr std::size_t wire_elements = 6;

/// A definite byte string of exactly `size` bytes.
std::optional<platform::Bytes> read_fixed_bytes(Reader& reader, std::size_t size) {
    auto head = reader.peek();
    // The announced length is compared before the buffer is read, so a head that claims another
    // size is refused without its content being read.
    if (!head || head->major != Major::Bytes || head->indefinite || head->argument != size)
        return std::nullopt;
    auto bytes = reader.read_byte_buffer();
    if (!bytes)
        return std::nullopt;
    return *std::move(bytes);
}

/// A definite array of integers of at most 255; a byte string in its place is refused.
std::optional<platform::Bytes> read_body(Reader& reader) {
    auto head = reader.peek();
    if (!head || head->major != Major::Array || head->indefinite)
        return std::nullopt;
    auto body = reader.read_byte_buffer();
    if (!body)
        return std::nullopt;
    return *std::move(body);
}

// A null `signature` selects the signed form. The order of the writes is the wire format: decoding
// reads the elements in this same order, so a change here must be made there too, and it alters
// what signatures cover.
void write_message(platform::cbor::Writer& writer, const core::VerifyingKey& author,
                   const core::Signature* signature, const core::HybridTimestamp& timestamp,
                   platform::ByteView body) {
    // The array length has to match the writes below: six elements with the signature, five
    // without.
    writer.begin_array(signature ? wire_elements : wire_elements - 1);
    writer.write_unsigned(EphemeralMessage::current_version);
    writer.write_bytes(author.as_bytes());
    if (signature)
        writer.write_bytes(signature->as_bytes());
    writer.write_unsigned(timestamp.micros);
    writer.write_unsigned(timestamp.counter);
    writer.write_byte_integers(body);
}

} // namespace

platform::Bytes ephemeral_signed_bytes(const core::VerifyingKey& author,
                                       const core::HybridTimestamp& timestamp,
                                       platform::ByteView body) {
    platform::Bytes out;
    platform::cbor::Writer writer(out);
    write_message(writer, author, nullptr, timestamp, body);
    return out;
}

platform::Bytes encode_ephemeral_message(const core::SigningKey& key,
                                         const core::HybridTimestamp& timestamp,
                                         platform::ByteView body) {
    const auto& author = key.verifying_key();
    // The signature is made over the array without it, since it cannot cover itself.
    const auto signature = core::ed25519_sign(key, ephemeral_signed_bytes(author, timestamp, body));
    platform::Bytes out;
    platform::cbor::Writer writer(out);
    write_message(writer, author, &signature, timestamp, body);
    return out;
}

std::optional<EphemeralMessage> decode_ephemeral_message(platform::ByteView wire,
                                                         const core::Topic& topic) {
    Reader reader(wire);
    auto head = reader.peek();
    if (!head || head->major != Major::Array || head->indefinite || head->argument != wire_elements)
        return std::nullopt;
    auto array = reader.enter_array();
    if (!array)
        return std::nullopt;
    // Each element is announced by the array before it is read; the head says there are six.
    auto element = [&]() -> Reader& {
        (void)reader.next(*array);
        return reader;
    };
    // The calls to `element` must stay in wire order, as each moves the reader on by one element.
    // They are separate statements for that reason.
    auto version = element().read_unsigned();
    auto author_bytes = read_fixed_bytes(element(), core::VerifyingKey::size);
    if (!version || !author_bytes)
        return std::nullopt;
    auto author = core::VerifyingKey::from_slice(*author_bytes);
    auto signature_bytes = read_fixed_bytes(element(), core::Signature::size);
    if (!author || !signature_bytes)
        return std::nullopt;
    auto signature = core::Signature::from_slice(*signature_bytes);
    auto micros = element().read_unsigned();
    auto counter = element().read_unsigned();
    auto body = read_body(element());
    if (!signature || !micros || !counter || !body)
        return std::nullopt;
    // After the sixth element the array must report its end, and the reader must stand at the last
    // byte of `wire`. Extra bytes behind a complete message therefore make it invalid.
    auto end = reader.next(*array);
    if (!end || *end || reader.position() != wire.size())
        return std::nullopt;
    // This comes before the signature check because the rebuilt bytes carry the current version,
    // not the one that was read.
    if (*version != EphemeralMessage::current_version)
        return std::nullopt;
    const core::HybridTimestamp timestamp{*micros, *counter};
    if (!core::ed25519_verify(*author, ephemeral_signed_bytes(*author, timestamp, *body),
                              *signature))
        return std::nullopt;
    return EphemeralMessage{*version, *author, *signature, timestamp, *std::move(body), topic};
}

} // namespace corvane::node::streams
