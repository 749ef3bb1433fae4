#pragma once

#include "corvane/store/cursor.hpp"

#include <variant>

namespace corvane::node::streams {

namespace stream_from {
/// Every stored operation of the topic, from the first; the stream's cursor is reset.
struct Start {};
/// What the stream's stored cursor has not acknowledged yet; the cursor is left as it is.
struct Frontier {};
/// What the given cursor has not acknowledged; it becomes the stream's stored cursor.
struct Cursor {
    store::Cursor cursor;
};
} // namespace stream_from

/// Where a topic stream begins.
using StreamFrom = std::variant<stream_from::Start, stream_from::Frontier, stream_from::Cursor>;

} // namespace corvane::node::streams
