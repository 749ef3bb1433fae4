/*
 * Turns the messages of the initial log sync into CBOR and back, and names them for error texts.
 * `Have` is a map of maps, author to log id to height, and `Operation` is an array of header and
 * body. Reading stops at the first element that fails and hands its error up unchanged, so a
 * caller gets a whole message or none.
 */
#include "corvane/sync/protocols/log_sync_message.hpp"

#include "platform/cbor/tuple.hpp"

namespace corvane::sync {

std::string_view LogSyncMessage::short_name() const {
    // The order must match the alternatives of the variant, since `index()` picks the name: an
    // `Operation` has index 2 and gives "operation".
    static constexpr std::string_view names[] = {"have", "pre_sync", "operation", "done"};
    return names[index()];
}

} // namespace corvane::sync

namespace platform::cbor {

using corvane::sync::log_sync_message::Have;
using corvane::sync::log_sync_message::Operation;

namespace {

// Reads the inner map of a `Have`, one author's heights by log id. An empty map is valid and gives
// no logs.
Result<std::map<corvane::core::LogId, std::uint64_t>, DecodeError> read_logs(Reader& reader) {
    auto map = reader.enter_map();
    if (!map)
        return std::unexpected(map.error());
    std::map<corvane::core::LogId, std::uint64_t> logs;
    for (;;) {
        auto more = reader.next(*map);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            return logs;
        auto log_id = cbor::read<corvane::core::LogId>(reader);
        if (!log_id)
            return std::unexpected(log_id.error());
        auto height = reader.read_unsigned();
        if (!height)
            return std::unexpected(height.error());
        logs.insert_or_assign(*log_id, *height); // a key given twice keeps its last value
    }
}

} // namespace

void Codec<Have>::write(Writer& writer, const Have& have) {
    // The size is written before the entries, so it must equal the number of pairs that the loop
    // writes.
    writer.begin_map(have.heights.size());
    for (const auto& [author, logs] : have.heights) {
        cbor::write(writer, author);
        writer.begin_map(logs.size());
        for (const auto& [log_id, height] : logs) {
            cbor::write(writer, log_id);
            writer.write_unsigned(height);
        }
    }
}

Result<Have, DecodeError> Codec<Have>::read(Reader& reader) {
    auto map = reader.enter_map();
    if (!map)
        return std::unexpected(map.error());
    Have have;
    for (;;) {
        auto more = reader.next(*map);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            return have;
        auto author = cbor::read<corvane::core::VerifyingKey>(reader);
        if (!author)
            return std::unexpected(author.error());
        auto logs = read_logs(reader);
        if (!logs)
            return std::unexpected(logs.error());
        // An author given twice keeps the last map whole, without merging: log A at 5 and then,
        // under the same author, log B at 7 leaves only B at 7.
        have.heights.insert_or_assign(*author, *std::move(logs));
    }
}

void Codec<Operation>::write(Writer& writer, const Operation& operation) {
    writer.begin_array(2);
    writer.write_byte_integers(operation.header);
    if (operation.body) {
        writer.write_byte_integers(*operation.body);
    } else {
        // An absent body still takes its place as null, so the array has two elements either way,
        // and an empty body stays distinct from none.
        writer.write_null();
    }
}

Result<Operation, DecodeError> Codec<Operation>::read(Reader& reader) {
    Operation operation;
    // Fixed text: callers rely on it.
    auto read = read_tuple(reader, "tuple variant LogSyncMessage::Operation", 2,
                           [&](std::size_t element) -> Result<void, DecodeError> {
                               // Element 0 is the header and the other one the body, the order in
                               // which `write` puts them.
                               if (element == 0) {
                                   auto header = reader.read_byte_buffer();
                                   if (!header)
                                       return std::unexpected(header.error());
                                   operation.header = *std::move(header);
                                   return {};
                               }
                               auto body = read_optional_byte_buffer(reader);
                               if (!body)
                                   return std::unexpected(body.error());
                               operation.body = *std::move(body);
                               return {};
                           });
    if (!read)
        return std::unexpected(read.error());
    return operation;
}

} // namespace platform::cbor
