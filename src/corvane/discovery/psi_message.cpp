/*
 * Writes and reads the exchange's messages as CBOR. Writing visits the variant and emits the tag,
 * then the named fields; reading enters the tagged entry, picks a reader by tag, and leaves the
 * entry once the body is read. The readers share `read_message_fields`, which hides whether the
 * fields came as a map or an array, and the first `DecodeError` is passed straight up. Field names
 * are spelled out on both the writing and the reading side and have to stay equal.
 */
#include "corvane/discovery/psi_message.hpp"

#include "platform/cbor/externally_tagged.hpp"
#include "platform/cbor/field_errors.hpp"
#include "platform/cbor/fields.hpp"
#include "platform/cbor/map_entries.hpp"
#include "platform/cbor/tuple.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace platform::cbor {
namespace {

using namespace corvane::discovery;

constexpr std::string_view message_name = "enum PsiHashMessage";

void write_hashes(Writer& writer, const HashSet& hashes) {
    // The head announces the count, so exactly that many hashes must follow. They go out in the
    // set's ascending order, so equal sets give equal bytes.
    writer.begin_array(hashes.size());
    for (const auto& hash : hashes)
        writer.write_bytes(hash);
}

void write_transport_infos(Writer& writer, const TransportInfoMap& infos) {
    // The head counts pairs, not items: three nodes are announced as 3 and followed by six items,
    // each key directly before its value.
    writer.begin_map(infos.size());
    for (const auto& [node_id, info] : infos) {
        writer.write_bytes(node_id.as_bytes());
        cbor::write(writer, info);
    }
}

Result<Head, DecodeError> expect(Reader& reader, Major major, std::string_view expected) {
    // Only peeks: the item stays in the reader for the caller to read. A failed peek skips the
    // type test and is returned as it is.
    auto head = reader.peek();
    if (head && head->major != major)
        return std::unexpected(Reader::invalid_type(*head, expected));
    return head;
}

template <std::size_t N> Result<ByteArray<N>, DecodeError> to_array(const Bytes& bytes) {
    // The length is checked before the copy, since a longer input would run past the array. With N
    // = 32, 31 bytes give "invalid length 31, expected 32 bytes".
    if (bytes.size() != N) {
        return std::unexpected(DecodeError::semantic(
            fmt::format("invalid length {}, expected {} bytes", bytes.size(), N)));
    }
    ByteArray<N> array;
    std::ranges::copy(bytes, array.begin());
    return array;
}

/// 32 integers of at most 255, or a byte string of 32 bytes.
Result<SaltHalf, DecodeError> read_salt_half(Reader& reader) {
    // No check of the major type comes first, unlike in `read_hash`, because both encodings of a
    // salt half are welcome here.
    auto bytes = reader.read_byte_buffer();
    if (!bytes)
        return std::unexpected(bytes.error());
    return to_array<32>(*bytes);
}

/// A byte string of exactly 32 bytes: a digest is never written as integers.
Result<SaltedHash, DecodeError> read_hash(Reader& reader) {
    // `read_byte_buffer` alone would also take an array of integers, so the type has to be settled
    // before it is called.
    if (auto head = expect(reader, Major::Bytes, "a byte string of 32 bytes"); !head)
        return std::unexpected(head.error());
    auto bytes = reader.read_byte_buffer();
    if (!bytes)
        return std::unexpected(bytes.error());
    return to_array<32>(*bytes);
}

Result<HashSet, DecodeError> read_hashes(Reader& reader) {
    if (auto head = expect(reader, Major::Array, "a sequence"); !head)
        return std::unexpected(head.error());
    auto array = reader.enter_array();
    if (!array)
        return std::unexpected(array.error());
    HashSet hashes;
    // Counts the entries read rather than `hashes.size()`: repeated hashes collapse in the set,
    // and a peer repeating one hash would otherwise never reach the bound.
    for (std::size_t count = 0;; ++count) {
        auto more = reader.next(*array);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            return hashes;
        // Tested only once another entry is known to follow, so a list of exactly 4096 passes and
        // the 4097th fails before it is read.
        if (count == max_psi_hashes)
            return std::unexpected(
                DecodeError::semantic(fmt::format("more than {} hashes", max_psi_hashes)));
        auto hash = read_hash(reader);
        if (!hash)
            return std::unexpected(hash.error());
        hashes.insert(*hash);
    }
}

Result<corvane::core::VerifyingKey, DecodeError> read_node_id(Reader& reader) {
    if (auto head = expect(reader, Major::Bytes, "a byte string of 32 bytes"); !head)
        return std::unexpected(head.error());
    auto bytes = reader.read_byte_buffer();
    if (!bytes)
        return std::unexpected(bytes.error());
    // `from_slice` checks both the length and that the bytes are a curve point, so no separate
    // length check is needed. Its error is turned into a `DecodeError` that keeps the message.
    auto key = corvane::core::VerifyingKey::from_slice(*bytes);
    if (!key)
        return std::unexpected(DecodeError::semantic(key.error().message()));
    return *key;
}

/// A later entry for the same node replaces the earlier one.
Result<TransportInfoMap, DecodeError> read_transport_infos(Reader& reader) {
    if (auto head = expect(reader, Major::Map, "a map"); !head)
        return std::unexpected(head.error());
    TransportInfoMap infos;
    std::size_t count = 0;
    auto read = read_map_entries(reader, [&]() -> Result<void, DecodeError> {
        // The count is compared before it grows: entry 4096 sees 4095 and passes, entry 4097 sees
        // 4096 and fails. Repeated node ids count too, although they share one slot in the map.
        if (count++ == max_psi_transport_infos)
            return std::unexpected(DecodeError::semantic(
                fmt::format("more than {} transport infos", max_psi_transport_infos)));
        // The callback has to consume the key and then the value, in that order, to leave the
        // reader at the next entry.
        auto node_id = read_node_id(reader);
        if (!node_id)
            return std::unexpected(node_id.error());
        auto info = cbor::read<corvane::addrs::AuthenticatedTransportInfo>(reader);
        if (!info)
            return std::unexpected(info.error());
        infos.insert_or_assign(*node_id, *std::move(info));
        return {};
    });
    if (!read)
        return std::unexpected(read.error());
    return infos;
}

/// Reads the fields of a message, field i with `read_field(i)`: from a map by name (any order,
/// unknown names skipped, each field once) or from an array in field order.
template <std::size_t N, typename ReadField>
Result<void, DecodeError> read_message_fields(Reader& reader, std::string_view expected,
                                              const std::array<std::string_view, N>& names,
                                              ReadField&& read_field) {
    // Peeking leaves the head in place, so the array or map reader chosen below still finds the
    // whole item.
    auto head = reader.peek();
    if (!head)
        return std::unexpected(head.error());
    if (head->major == Major::Array)
        return read_tuple(reader, expected, N, read_field);
    if (head->major != Major::Map)
        return std::unexpected(Reader::invalid_type(*head, expected));
    std::array<bool, N> seen{};
    auto read = read_fields(reader, [&](std::string_view key) -> Result<bool, DecodeError> {
        // The position in `names` is the index handed to `read_field`, so the order of the names
        // fixes both the array layout and the meaning of each index.
        const auto found = std::ranges::find(names, key);
        if (found == names.end())
            return false;
        const auto index = static_cast<std::size_t>(found - names.begin());
        // Checked before the value is read, so a second occurrence fails at its key and cannot
        // overwrite the first value.
        if (seen[index])
            return std::unexpected(duplicate_field(key));
        seen[index] = true;
        if (auto field = read_field(index); !field)
            return std::unexpected(field.error());
        return true;
    });
    if (!read)
        return read;
    // Makes a successful map read mean that each field was read; the message readers rely on it
    // when they dereference their optionals. With several fields absent, the first in `names`
    // order is reported.
    for (std::size_t i = 0; i < N; ++i) {
        if (!seen[i])
            return std::unexpected(missing_field(names[i]));
    }
    return {};
}

/// Stores a field's value in its slot, or passes its error on.
template <typename T>
Result<void, DecodeError> assign(std::optional<T>& slot, Result<T, DecodeError> value) {
    // On an error the slot stays as it was. Returning the same type for every `T` lets one
    // callback serve fields of different types.
    if (!value)
        return std::unexpected(value.error());
    slot = *std::move(value);
    return {};
}

Result<PsiHashMessage, DecodeError> read_alice_salt_half(Reader& reader) {
    std::optional<SaltHalf> half;
    // The callback ignores its index, since with a single name it can only be 0.
    auto read = read_message_fields<1>(
        reader, "struct variant PsiHashMessage::AliceSaltHalf", {"alice_salt_half"},
        [&](std::size_t) { return assign(half, read_salt_half(reader)); });
    if (!read)
        return std::unexpected(read.error());
    // The dereference is sound only after the error check above, as the slot is filled by the
    // callback alone.
    return AliceSaltHalf{*half};
}

Result<PsiHashMessage, DecodeError> read_bob_salt_half(Reader& reader) {
    std::optional<SaltHalf> half;
    std::optional<HashSet> hashes;
    auto read =
        read_message_fields<2>(reader, "struct variant PsiHashMessage::BobSaltHalfAndHashedData",
                               {"bob_salt_half", "topics_for_alice"}, [&](std::size_t field) {
                                   // Index 0 is `bob_salt_half` and 1 is `topics_for_alice`, as
                                   // listed in the names; reordering the names without this choice
                                   // would read each field with the wrong reader.
                                   return field == 0 ? assign(half, read_salt_half(reader))
                                                     : assign(hashes, read_hashes(reader));
                               });
    if (!read)
        return std::unexpected(read.error());
    return BobSaltHalfAndHashedData{*half, *std::move(hashes)};
}

Result<PsiHashMessage, DecodeError> read_alice_hashed_data(Reader& reader) {
    std::optional<HashSet> hashes;
    auto read = read_message_fields<1>(
        reader, "struct variant PsiHashMessage::AliceHashedData", {"topics_for_bob"},
        [&](std::size_t) { return assign(hashes, read_hashes(reader)); });
    if (!read)
        return std::unexpected(read.error());
    // The set is moved out of its optional, which avoids copying up to 4096 hashes.
    return AliceHashedData{*std::move(hashes)};
}

Result<PsiHashMessage, DecodeError> read_nodes(Reader& reader) {
    std::optional<TransportInfoMap> infos;
    // The bound on entries and the checks of node ids happen inside `read_transport_infos`, so a
    // failure there surfaces here as the field's error.
    auto read = read_message_fields<1>(
        reader, "struct variant PsiHashMessage::Nodes", {"transport_infos"},
        [&](std::size_t) { return assign(infos, read_transport_infos(reader)); });
    if (!read)
        return std::unexpected(read.error());
    return Nodes{*std::move(infos)};
}

} // namespace

void Codec<PsiHashMessage>::write(Writer& writer, const PsiHashMessage& message) {
    // The outer map holds one entry, tag to fields: an `AliceSaltHalf` becomes {"AliceSaltHalf":
    // {"alice_salt_half": [32 integers]}}.
    writer.begin_map(1);
    std::visit(
        [&](const auto& body) {
            using M = std::decay_t<decltype(body)>;
            writer.write_text(M::tag);
            if constexpr (std::is_same_v<M, AliceSaltHalf>) {
                writer.begin_map(1);
                writer.write_text("alice_salt_half");
                // Salt halves go out as an array of integers, while hashes go out as byte strings;
                // `read_hash` refuses the integer form, so the two are not interchangeable.
                writer.write_byte_integers(body.alice_salt_half);
            } else if constexpr (std::is_same_v<M, BobSaltHalfAndHashedData>) {
                // This count must match the number of name and value pairs written below it.
                writer.begin_map(2);
                writer.write_text("bob_salt_half");
                writer.write_byte_integers(body.bob_salt_half);
                writer.write_text("topics_for_alice");
                write_hashes(writer, body.topics_for_alice);
            } else if constexpr (std::is_same_v<M, AliceHashedData>) {
                writer.begin_map(1);
                writer.write_text("topics_for_bob");
                write_hashes(writer, body.topics_for_bob);
            } else {
                // The last branch takes whatever alternative is left, which is `Nodes`; one added
                // to the variant needs a branch of its own above.
                writer.begin_map(1);
                writer.write_text("transport_infos");
                write_transport_infos(writer, body.transport_infos);
            }
        },
        static_cast<const PsiHashMessage::Variant&>(message));
}

Result<PsiHashMessage, DecodeError> Codec<PsiHashMessage>::read(Reader& reader) {
    auto entry = enter_variant(reader, message_name);
    if (!entry)
        return std::unexpected(entry.error());
    // Starts out as the error for an unknown tag, and only a matching branch below replaces it, so
    // no final else is needed.
    Result<PsiHashMessage, DecodeError> message = std::unexpected(
        unknown_variant(entry->name, {AliceSaltHalf::tag, BobSaltHalfAndHashedData::tag,
                                      AliceHashedData::tag, Nodes::tag}));
    if (entry->name == AliceSaltHalf::tag) {
        message = read_alice_salt_half(reader);
    } else if (entry->name == BobSaltHalfAndHashedData::tag) {
        message = read_bob_salt_half(reader);
    } else if (entry->name == AliceHashedData::tag) {
        message = read_alice_hashed_data(reader);
    } else if (entry->name == Nodes::tag) {
        message = read_nodes(reader);
    }
    // After a failed body the reader stands somewhere inside the item, so the entry is not left
    // and the error goes out at once.
    if (!message)
        return message;
    // Closes the entry that `enter_variant` opened, which is possible only after the body was
    // read. If it fails, the decoded message is discarded.
    if (auto left = leave_variant(reader, *entry); !left)
        return std::unexpected(left.error());
    return message;
}

} // namespace platform::cbor
