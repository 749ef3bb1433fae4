/*
 * Gives the WebSocket faults readable texts and a Boost error category, so that they travel as
 * ordinary `error_code` values beside those of sockets. An `error_code` holds only a number and
 * its category; when a text is wanted, the category turns the number back into a fault and looks
 * it up.
 */
#include "platform/relay/websocket_errors.hpp"

#include <string>

namespace platform::relay {
namespace {

// The switch has no default, so compilers that check enum switches can point out a fault added
// without a text.
const char* text_of(WebSocketFault fault) {
    switch (fault) {
    // Also the result of an orderly end: the channel gives it after answering the peer's close,
    // and to writes after its own close frame.
    case WebSocketFault::Closed:
        return "the WebSocket connection is closed";
    case WebSocketFault::NoUpgrade:
        return "the request asks for no WebSocket upgrade";
    case WebSocketFault::NoHost:
        return "the upgrade request names no host";
    case WebSocketFault::BadKey:
        return "the upgrade request's key is not 16 bytes in base64";
    case WebSocketFault::BadVersion:
        return "the upgrade request asks for another WebSocket version than 13";
    case WebSocketFault::BadAnswerStatus:
        return "the server answered the upgrade with no switch to WebSocket";
    case WebSocketFault::BadAccept:
        return "the server's upgrade answer does not accept the key sent";
    // From here to the close reason, the faults are those `WebSocketDecoder` finds in frames.
    case WebSocketFault::ReservedBits:
        return "a WebSocket frame sets reserved bits";
    case WebSocketFault::UnknownOpcode:
        return "a WebSocket frame has an unknown opcode";
    case WebSocketFault::UnmaskedFrame:
        return "a client's WebSocket frame is not masked";
    case WebSocketFault::MaskedFrame:
        return "a server's WebSocket frame is masked";
    case WebSocketFault::FragmentedControlFrame:
        return "a WebSocket control frame is fragmented";
    case WebSocketFault::LongControlFrame:
        return "a WebSocket control frame is longer than 125 bytes";
    case WebSocketFault::OverlongLength:
        return "a WebSocket frame's length is not in its shortest form, or past 63 bits";
    case WebSocketFault::ContinuationOutsideMessage:
        return "a WebSocket continuation frame continues no message";
    case WebSocketFault::DataFrameInsideMessage:
        return "a WebSocket message starts inside another";
    case WebSocketFault::MessageTooBig:
        return "a WebSocket message is larger than the limit";
    case WebSocketFault::BadClosePayload:
        return "a WebSocket close frame has a one-byte payload";
    case WebSocketFault::BadCloseCode:
        return "a WebSocket close frame has a code that may not be sent";
    case WebSocketFault::BadCloseReason:
        return "a WebSocket close frame's reason is not UTF-8";
    // Raised by the channel, not the decoder, which passes text messages on as events.
    case WebSocketFault::TextMessage:
        return "a WebSocket text message came where binary ones are taken";
    }
    // Reached for a number that matches no fault, which `message` can be given since it takes a
    // plain int.
    return "an unknown WebSocket failure";
}

class WebSocketCategory final : public boost::system::error_category {
public:
    const char* name() const noexcept override { return "websocket"; }
    std::string message(int value) const override {
        return text_of(static_cast<WebSocketFault>(value));
    }
};

} // namespace

const boost::system::error_category& websocket_category() {
    // Boost compares categories without an id by address, so there must be just one object. As a
    // local static it is built on first use, even when several threads come at once.
    static const WebSocketCategory category;
    return category;
}

} // namespace platform::relay
