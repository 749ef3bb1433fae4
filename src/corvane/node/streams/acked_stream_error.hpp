/*
 * Gives the failures of a stream's cursor work one error type with three alternatives. Each
 * alternative pairs a fixed name and message text with the values that belong to it, so a caller
 * can tell the cases apart by type.
 */
#pragma once

#include "corvane/store/errors.hpp"
#include "platform/base/error.hpp"

#include <string>
#include <string_view>

namespace corvane::node::streams {

namespace acked_stream_error {
// Keeps the store's own error whole in `inner`, so the cause stays at hand.
struct StoreQuery {
    static constexpr std::string_view name = "StoreQuery";
    static constexpr std::string_view text = "an error occurred while querying the store: {}";
    store::SqliteError inner;
};
struct CursorNameMismatch {
    static constexpr std::string_view name = "CursorNameMismatch";
    static constexpr std::string_view text =
        "can't use cursor with different name '{}' for this stream, expected: {}";
    // Declared in the order of the text's two placeholders: the refused name, then the stream's
    // own.
    std::string given;
    std::string expected;
};
struct DifferentTopic {
    static constexpr std::string_view name = "DifferentTopic";
    static constexpr std::string_view text =
        "can't ack operation which is part of a different topic, expected: {}";
    /// The stream's topic in its text form.
    std::string topic;
};
} // namespace acked_stream_error

/// Why a stream's cursor could not be chosen, read or moved.
class AckedStreamError : public platform::ErrorOf<acked_stream_error::StoreQuery,
                                                  acked_stream_error::CursorNameMismatch,
                                                  acked_stream_error::DifferentTopic> {
    using ErrorOf::ErrorOf;
};

} // namespace corvane::node::streams
