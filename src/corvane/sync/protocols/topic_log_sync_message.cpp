/*
 * Encodes one live operation as a CBOR array of exactly two elements, the header and then the
 * body, with null standing for an absent body. Reading goes through `read_tuple`, whose callback
 * decodes one element per call into two locals, from which the `Live` is built at the end.
 */
#include "corvane/sync/protocols/topic_log_sync_message.hpp"

#include "platform/cbor/tuple.hpp"

namespace platform::cbor {

using corvane::sync::topic_log_sync_message::Live;

void Codec<Live>::write(Writer& writer, const Live& live) {
    writer.begin_array(2);
    live.header.serialize(writer);
    // The null keeps the array at its announced two elements. A body that is present but empty
    // goes out as a byte string, so it stays distinct from an absent one.
    if (live.body) {
        writer.write_bytes(*live.body);
    } else {
        writer.write_null();
    }
}

Result<Live, DecodeError> Codec<Live>::read(Reader& reader) {
    // Optional, so that no `Header` has to exist before element 0 has been decoded.
    std::optional<corvane::core::Header> header;
    std::optional<Bytes> body;
    // Fixed text: callers rely on it.
    auto read = read_tuple(reader, "tuple variant TopicLogSyncMessage::Live", 2,
                           [&](std::size_t element) -> Result<void, DecodeError> {
                               if (element == 0) {
                                   auto read_header = corvane::core::Header::read(reader);
                                   if (!read_header)
                                       return std::unexpected(read_header.error());
                                   header = *std::move(read_header);
                                   return {};
                               }
                               auto read_body = read_optional_byte_buffer(reader);
                               if (!read_body)
                                   return std::unexpected(read_body.error());
                               body = *std::move(read_body);
                               return {};
                           });
    if (!read)
        return std::unexpected(read.error());
    // Dereferencing `header` relies on `read_tuple` succeeding only after it has called back for
    // element 0.
    return Live{*std::move(header), std::move(body)};
}

} // namespace platform::cbor
