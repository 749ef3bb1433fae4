#pragma once

// The two failures of a protocol's message stream, shared by the error types of every protocol
// that runs over one: the framing's failure, in its debug form, is the reason.

#include <string>
#include <string_view>

namespace corvane::sync::message_channel {

struct MessageSink {
    static constexpr std::string_view name = "MessageSink";
    static constexpr std::string_view text = "error sending on message sink: {}";
    std::string reason;
};
struct MessageStream {
    static constexpr std::string_view name = "MessageStream";
    static constexpr std::string_view text = "error receiving from message stream: {}";
    std::string reason;
};

} // namespace corvane::sync::message_channel
