#pragma once

#include "corvane/ffi/flat_error.hpp"

#include <array>
#include <string_view>

namespace corvane_ffi {

struct AckedErrorEnumeration {
    static constexpr std::string_view name = "AckedError";
    enum class Variant { AckedError };
    static constexpr std::array<std::string_view, 1> variant_names = {"AckedError"};
};
/// Why an acknowledgement did not move the stream's cursor.
using AckedError = FlatError<AckedErrorEnumeration>;

struct PublishErrorEnumeration {
    static constexpr std::string_view name = "PublishError";
    enum class Variant { PublishError };
    static constexpr std::array<std::string_view, 1> variant_names = {"PublishError"};
};
/// Why an operation was not published. The operation may be stored all the same: the message
/// says which step failed.
using PublishError = FlatError<PublishErrorEnumeration>;

struct StreamErrorEnumeration {
    static constexpr std::string_view name = "StreamError";
    enum class Variant { ProcessingFailed, DecodeFailed, ReplayFailed, AckFailed };
    static constexpr std::array<std::string_view, 4> variant_names = {
        "ProcessingFailed", "DecodeFailed", "ReplayFailed", "AckFailed"};
};
/// What a topic stream could not deliver, handed to its callback's `on_error`; the stream goes
/// on with its next item.
using StreamError = FlatError<StreamErrorEnumeration>;

struct SyncErrorEnumeration {
    static constexpr std::string_view name = "SyncError";
    enum class Variant { SyncError };
    static constexpr std::array<std::string_view, 1> variant_names = {"SyncError"};
};
/// Why a sync session ended early, carried by its `SyncEnded` event.
using SyncError = FlatError<SyncErrorEnumeration>;

} // namespace corvane_ffi
