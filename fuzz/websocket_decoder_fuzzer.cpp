// Decodes any bytes as the WebSocket frames one side reads, under a small message limit: no
// message may pass the limit and no control payload 125 bytes, and the bytes fed in pieces
// must give the same events and the same fault as fed at once. The first byte chooses the side
// and the size of the pieces.

#include "platform/base/invariant.hpp"
#include "platform/relay/websocket_decoder.hpp"

#include <string>
#include <vector>

using namespace platform;
using namespace platform::relay::websocket;

namespace {

constexpr std::size_t message_limit = 256;

/// Each event as bytes, a fault as the last entry.
std::vector<Bytes> decode(Role role, ByteView input, std::size_t piece) {
    WebSocketDecoder decoder(role, message_limit);
    std::vector<Bytes> out;
    const auto note = [&](Byte kind, ByteView payload) {
        Bytes entry{kind};
        entry.insert(entry.end(), payload.begin(), payload.end());
        out.push_back(std::move(entry));
    };
    for (std::size_t at = 0; at < input.size(); at += piece) {
        decoder.feed(input.subspan(at, std::min(piece, input.size() - at)));
        for (;;) {
            const auto next = decoder.next();
            if (!next) {
                note(0xff, as_bytes(std::to_string(static_cast<int>(next.error()))));
                return out;
            }
            if (std::holds_alternative<event::NeedMore>(*next))
                break;
            if (const auto* message = std::get_if<event::Message>(&*next)) {
                if (message->payload.size() > message_limit)
                    invariant_broken("a message past the limit was taken");
                note(message->binary ? 1 : 2, message->payload);
            } else if (const auto* ping = std::get_if<event::Ping>(&*next)) {
                if (ping->payload.size() > max_control_payload)
                    invariant_broken("a ping past 125 bytes was taken");
                note(3, ping->payload);
            } else if (const auto* pong = std::get_if<event::Pong>(&*next)) {
                note(4, pong->payload);
            } else {
                const auto& close = std::get<event::Close>(*next);
                note(5, as_bytes(std::to_string(close.code.value_or(0)) + ":" +
                                 std::string(close.reason)));
            }
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const auto role = (data[0] & 0x80) != 0 ? Role::Client : Role::Server;
    const std::size_t piece = (data[0] & 0x7f) + 1;
    const ByteView input(data + 1, size - 1);
    if (decode(role, input, piece) != decode(role, input, std::max<std::size_t>(input.size(), 1)))
        invariant_broken("the frames decode otherwise when their bytes come in pieces");
    return 0;
}
