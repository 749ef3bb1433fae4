#pragma once

// Why a WebSocket connection failed, as the error codes that `FrameChannel` hands its callers.

#include <boost/system/error_code.hpp>
#include <type_traits>

namespace platform::relay {

enum class WebSocketFault {
    /// The close handshake has been made: nothing more is read or written.
    Closed = 1,
    // The opening handshake.
    NoUpgrade,
    NoHost,
    BadKey,
    BadVersion,
    BadAnswerStatus,
    BadAccept,
    // The frames.
    ReservedBits,
    UnknownOpcode,
    UnmaskedFrame,
    MaskedFrame,
    FragmentedControlFrame,
    LongControlFrame,
    OverlongLength,
    ContinuationOutsideMessage,
    DataFrameInsideMessage,
    MessageTooBig,
    BadClosePayload,
    BadCloseCode,
    BadCloseReason,
    TextMessage,
};

const boost::system::error_category& websocket_category();

inline boost::system::error_code make_error_code(WebSocketFault fault) {
    return {static_cast<int>(fault), websocket_category()};
}

} // namespace platform::relay

template <>
struct boost::system::is_error_code_enum<platform::relay::WebSocketFault> : std::true_type {};
