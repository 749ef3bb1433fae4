/*
 * Handles the frame around a variant's content, while the codec template reads the content itself
 * between the two calls. Entering leaves the reader just behind the key, and the entry handed over
 * must go to leave_variant, which closes the map.
 */
#include "platform/cbor/externally_tagged.hpp"

namespace platform::cbor {

Result<VariantEntry, DecodeError> enter_variant(Reader& reader, std::string_view expected) {
    auto head = reader.peek();
    if (!head)
        return std::unexpected(head.error());
    if (head->major != Major::Map || head->indefinite || head->argument != 1) {
        return std::unexpected(Reader::invalid_type(*head, expected));
    }
    auto map = reader.enter_map();
    if (!map)
        return std::unexpected(map.error());
    auto more = reader.next(*map); // the one entry, as the head said
    if (!more)
        return std::unexpected(more.error());
    auto name = reader.read_key();
    if (!name)
        return std::unexpected(name.error());
    return VariantEntry{*std::move(name), *map};
}

Result<void, DecodeError> leave_variant(Reader& reader, VariantEntry& entry) {
    // The map's count is already 0 here, so next() reads no bytes and just gives back the nesting
    // level that enter_map() took.
    auto more = reader.next(entry.map);
    if (!more)
        return std::unexpected(more.error());
    return {};
}

DecodeError unknown_variant(std::string_view name, std::initializer_list<std::string_view> known) {
    std::string expected;
    std::size_t i = 0;
    for (const auto alternative : known) {
        // Two names give "`a` or `b`", three give "`a`, `b` or `c`".
        if (i > 0)
            expected += i + 1 == known.size() ? " or " : ", ";
        expected += fmt::format("`{}`", alternative);
        ++i;
    }
    return DecodeError::semantic(fmt::format("unknown variant `{}`, expected {}", name, expected));
}

} // namespace platform::cbor
