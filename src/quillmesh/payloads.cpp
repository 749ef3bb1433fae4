/*
 * Writes cursor and presence payloads as JSON and reads them back from raw bytes. Each decoder
 * parses the object, reads its fields and gives up with the reason of the first that fails;
 * presence also has its time checked. That check walks the text with a single position, which the
 * small helpers advance only when they match.
 */
#include "quillmesh/payloads.hpp"

#include "quillmesh/json_fields.hpp"

#include <nlohmann/json.hpp>

namespace quillmesh {
namespace {

// Sent as "last_seen" and also the starting value when decoding; it has to pass is_rfc3339 itself.
constexpr const char* zero_time = "0001-01-01T00:00:00Z";

// A view of the caller's bytes, not a copy, so it is good only as long as they are.
std::string_view as_text(platform::ByteView body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

/// Reads `digits` decimal digits at `at`, which it moves past them.
std::optional<int> number_at(std::string_view text, std::size_t& at, std::size_t digits) {
    if (at + digits > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += digits;
    return value;
}

// `accepted` is a set of characters, of which exactly one is consumed: "Tt" takes either letter.
bool separator_at(std::string_view text, std::size_t& at, std::string_view accepted) {
    if (at >= text.size() || accepted.find(text[at]) == std::string_view::npos)
        return false;
    ++at;
    return true;
}

// A number that could not be read counts as out of range, which spares callers a separate check.
bool in_range(std::optional<int> value, int low, int high) {
    return value && *value >= low && *value <= high;
}

// `month` must already be known to lie in 1 to 12, as it indexes the table. 2000 is a leap year by
// the 400 rule, 1900 is not.
int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

} // namespace

// For "0001-01-01T00:00:00Z" the position is 4 after the year, 10 after the date, 19 after the
// seconds and 20, the text's length, after the "Z".
bool is_rfc3339(std::string_view text) {
    std::size_t at = 0;
    const auto year = number_at(text, at, 4);
    if (!year || !separator_at(text, at, "-"))
        return false;
    const auto month = number_at(text, at, 2);
    if (!in_range(month, 1, 12) || !separator_at(text, at, "-"))
        return false;
    const auto day = number_at(text, at, 2);
    // Year and month were checked above, so both can be dereferenced: "2024-02-29" passes,
    // "2023-02-29" does not.
    if (!in_range(day, 1, days_in_month(*year, *month)) || !separator_at(text, at, "Tt"))
        return false;
    const auto hour = number_at(text, at, 2);
    if (!in_range(hour, 0, 23) || !separator_at(text, at, ":"))
        return false;
    const auto minute = number_at(text, at, 2);
    if (!in_range(minute, 0, 59) || !separator_at(text, at, ":"))
        return false;
    if (!in_range(number_at(text, at, 2), 0, 59))
        return false;
    if (at < text.size() && text[at] == '.') {
        // The first place after the point; if the scan ends there, as in "00.Z", the fraction has
        // no digits and is refused.
        const std::size_t first = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == first)
            return false;
    }
    if (separator_at(text, at, "Zz"))
        return at == text.size();
    // Each call moves `at`, so the order must remain sign, hours, colon, minutes; || stops at the
    // first mismatch.
    if (!separator_at(text, at, "+-") || !in_range(number_at(text, at, 2), 0, 23) ||
        !separator_at(text, at, ":") || !in_range(number_at(text, at, 2), 0, 59))
        return false;
    // Text left over after the offset makes the whole invalid.
    return at == text.size();
}

std::string encode_cursor(const CursorPayload& cursor) {
    nlohmann::ordered_json object;
    object["x"] = cursor.x;
    object["y"] = cursor.y;
    // Zeros are written too, unlike in presence: column 3, row 0, colour 7 gives
    // {"x":3,"y":0,"color_idx":7}.
    object["color_idx"] = cursor.color_idx;
    return object.dump();
}

platform::Result<CursorPayload, std::string> decode_cursor(platform::ByteView body) {
    auto object = parse_object(as_text(body));
    if (!object)
        return std::unexpected(object.error());
    CursorPayload cursor;
    // The braces run every read before the loop looks at one, so with several bad fields the error
    // reported is the first in this order.
    for (auto read : {read_field(*object, "x", cursor.x), read_field(*object, "y", cursor.y),
                      read_field(*object, "color_idx", cursor.color_idx)})
        if (!read)
            return std::unexpected(read.error());
    return cursor;
}

std::string encode_presence(const PresencePayload& presence) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (!presence.name.empty())
        object["name"] = presence.name;
    if (presence.emoji_idx != 0)
        object["emoji_idx"] = presence.emoji_idx;
    if (presence.color_idx != 0)
        object["color_idx"] = presence.color_idx;
    object["last_seen"] = zero_time;
    // -1 keeps the text on one line. With `replace`, bytes in the name that are not UTF-8 become
    // U+FFFD; the default handler would throw.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

platform::Result<PresencePayload, std::string> decode_presence(platform::ByteView body) {
    auto object = parse_object(as_text(body));
    if (!object)
        return std::unexpected(object.error());
    PresencePayload presence;
    // Starts as a valid time, so the check below passes if the read leaves it untouched.
    std::string last_seen = zero_time;
    bool online = false;
    for (auto read :
         {read_field(*object, "name", presence.name),
          read_field(*object, "emoji_idx", presence.emoji_idx),
          read_field(*object, "color_idx", presence.color_idx),
          read_field(*object, "last_seen", last_seen), read_field(*object, "online", online)})
        if (!read)
            return std::unexpected(read.error());
    if (!is_rfc3339(last_seen))
        return std::unexpected(std::string("last_seen is no RFC 3339 time"));
    return presence;
}

} // namespace quillmesh
