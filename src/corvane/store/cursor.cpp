/*
 * Raises a cursor's entries and turns a cursor into CBOR bytes and back. Encoding and decoding
 * mirror each other: the name comes first, then a map of authors whose values are maps from log to
 * sequence number, so a change to one side needs the same change on the other. Decoding hands one
 * reader down through nested callbacks, and the first failure ends it, so a half-read cursor is
 * not returned.
 */
#include "corvane/store/cursor.hpp"

#include "platform/cbor/codec.hpp"
#include "platform/cbor/map_entries.hpp"

namespace corvane::store {
namespace {

using platform::Result;
using platform::cbor::DecodeError;
using platform::cbor::Reader;

/// Reads a map into `out`, each key with `read_key` and each value with `read_value`; a key met
/// again keeps the value read last.
template <typename Map, typename ReadKey, typename ReadValue>
Result<void, DecodeError> read_map(Reader& reader, Map& out, ReadKey read_key,
                                   ReadValue read_value) {
    return platform::cbor::read_map_entries(reader, [&]() -> Result<void, DecodeError> {
        auto key = read_key(reader);
        if (!key)
            return std::unexpected(key.error());
        typename Map::mapped_type value{};
        if (auto read = read_value(reader, value); !read)
            return read;
        // Reached only once both key and value were read. Entries stored before a later failure
        // stay in `out`, which `decode` drops together with its cursor.
        out.insert_or_assign(*std::move(key), std::move(value));
        return {};
    });
}

// An author met twice keeps only its last map of logs, since the two are not merged: logs {1: 5}
// followed by logs {2: 3} leave that author with {2: 3}.
Result<void, DecodeError> read_state_vector(Reader& reader, StateVector& state) {
    return read_map(
        reader, state, [](Reader& r) { return platform::cbor::read<core::VerifyingKey>(r); },
        [](Reader& r, std::map<core::LogId, std::uint64_t>& logs) {
            return read_map(
                r, logs, [](Reader& inner) { return platform::cbor::read<core::LogId>(inner); },
                [](Reader& inner, std::uint64_t& seq_num) -> Result<void, DecodeError> {
                    auto value = inner.read_unsigned();
                    if (!value)
                        return std::unexpected(value.error());
                    seq_num = *value;
                    return {};
                });
        });
}

} // namespace

void Cursor::acknowledge(const core::VerifyingKey& author, const core::LogId& log_id,
                                std::uint64_t seq_num) {
    auto& logs = state[author];
    // `try_emplace` leaves an existing entry untouched and points at it, so one lookup serves both
    // cases. After 5, acknowledging 3 keeps 5 and acknowledging 8 stores 8; a first
    // acknowledgement of 0 still creates the entry.
    const auto [entry, inserted] = logs.try_emplace(log_id, seq_num);
    if (!inserted && entry->second < seq_num)
        entry->second = seq_num;
}

platform::Bytes Cursor::encode() const {
    platform::Bytes out;
    platform::cbor::Writer writer(out);
    writer.begin_array(2);
    writer.write_text(name);
    // The count goes out ahead of the entries, so it must equal the number of pairs written below.
    writer.begin_map(state.size());
    for (const auto& [author, logs] : state) {
        platform::cbor::write(writer, author);
        writer.begin_map(logs.size());
        for (const auto& [log_id, seq_num] : logs) {
            platform::cbor::write(writer, log_id);
            writer.write_unsigned(seq_num);
        }
    }
    return out;
}

Result<Cursor, DecodeError> Cursor::decode(platform::ByteView bytes) {
    Reader reader(bytes);
    auto array = reader.enter_array();
    if (!array)
        return std::unexpected(array.error());
    // Runs before each element is read, so that an array that ends early is reported by the name
    // of the part it lacks.
    auto require = [&](std::string_view missing) -> Result<void, DecodeError> {
        auto more = reader.next(*array);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            return std::unexpected(DecodeError::semantic(std::string(missing)));
        return {};
    };
    if (auto present = require("cursor id missing"); !present) {
        return std::unexpected(present.error());
    }
    auto name = reader.read_text();
    if (!name)
        return std::unexpected(name.error());
    if (auto present = require("state vector missing"); !present) {
        return std::unexpected(present.error());
    }
    Cursor cursor{*std::move(name), {}};
    if (auto read = read_state_vector(reader, cursor.state); !read) {
        return std::unexpected(read.error());
    }
    return cursor;
}

} // namespace corvane::store
