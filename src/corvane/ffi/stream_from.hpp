#pragma once

#include "corvane/ffi/cursor.hpp"

#include <memory>
#include <variant>

namespace corvane_ffi {

/// Where a topic stream begins.
struct StreamFrom {
    /// Every stored operation of the topic; the stream's stored cursor starts again, empty.
    struct Start {};
    /// What the stream's stored cursor has not acknowledged; the cursor stays as it is.
    struct Frontier {};
    /// What `cursor` has not acknowledged; it becomes the stream's stored cursor.
    struct Cursor {
        std::shared_ptr<corvane_ffi::Cursor> cursor;
    };

    std::variant<Start, Frontier, Cursor> value;
};

} // namespace corvane_ffi
