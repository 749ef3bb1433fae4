#pragma once

#include "corvane/store/errors.hpp"
#include "platform/base/error.hpp"

#include <string>
#include <string_view>

namespace corvane::node::streams {

namespace stream_publish_error {
struct ForgeFailed {
    static constexpr std::string_view name = "ForgeFailed";
    static constexpr std::string_view text =
        "an error occurred while creating an operation in the forge: {}";
    store::SqliteError inner;
};
struct LogSyncFailed {
    static constexpr std::string_view name = "LogSyncFailed";
    static constexpr std::string_view text =
        "an error occurred while publishing an operation to the log sync stream: {}";
    std::string inner;
};
struct PipelineSendFailed {
    static constexpr std::string_view name = "PipelineSendFailed";
    static constexpr std::string_view text = "could not send to processor pipeline: {}";
    std::string inner;
};
} // namespace stream_publish_error

/// Why a publish or prune on a topic stream failed. Writing a message body into memory cannot
/// fail, so no case is kept for its encoding.
class StreamPublishError : public platform::ErrorOf<stream_publish_error::ForgeFailed,
                                                    stream_publish_error::LogSyncFailed,
                                                    stream_publish_error::PipelineSendFailed> {
    using ErrorOf::ErrorOf;
};

} // namespace corvane::node::streams
