/*
 * Builds a Url by parsing text into a record and serialising that record once.
 */
#include "platform/url/url.hpp"

#include "platform/url/parser.hpp"

#include <utility>

namespace platform::url {

// record_ is declared before href_, so it is filled before serialise reads it.
Url::Url(UrlRecord record) : record_(std::move(record)), href_(serialise(record_)) {}

Result<Url, ParseError> Url::parse(std::string_view input, const Url* base) {
    auto record = parse_record(input, base ? &base->record_ : nullptr);
    if (!record) {
        return std::unexpected(record.error());
    }
    return Url(std::move(*record));
}

} // namespace platform::url
