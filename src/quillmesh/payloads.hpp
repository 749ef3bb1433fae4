#pragma once

// The two bodies a board publishes, as compact JSON: a drawn cell on the topic stream, and the
// participant's presence on the ephemeral stream. Both come from peers too, so decoding checks
// every field's type and range and fails rather than guess.

#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"

#include <cstdint>
#include <string>

namespace quillmesh {

/// One drawn cell: its column, its row and the drawer's colour key.
struct CursorPayload {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t color_idx = 0;

    bool operator==(const CursorPayload&) const = default;
};

/// What a presence message tells of its sender.
struct PresencePayload {
    std::string name;
    std::int64_t emoji_idx = 0;
    std::int64_t color_idx = 0;

    bool operator==(const PresencePayload&) const = default;
};

std::string encode_cursor(const CursorPayload& cursor);
platform::Result<CursorPayload, std::string> decode_cursor(platform::ByteView body);

/// Fields that are empty or zero are left out; "last_seen" is the zero time, and "online" is
/// never sent: the receiver decides both.
std::string encode_presence(const PresencePayload& presence);
/// "last_seen" and "online" are checked but not kept.
platform::Result<PresencePayload, std::string> decode_presence(platform::ByteView body);

/// Whether `text` is a time in RFC 3339 form, such as "0001-01-01T00:00:00Z".
bool is_rfc3339(std::string_view text);

} // namespace quillmesh
