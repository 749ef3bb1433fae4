/*
 * Turns a byte stream, cut anywhere, into WebSocket events. `feed` appends input; `next` reads a
 * head, moves payload as it comes and gives an event once a frame completes one, or asks for more.
 * State is kept between calls, so a frame may arrive over many feeds. Data fragments gather in one
 * buffer and control payloads in another, so a ping between two fragments leaves the message
 * intact. The first fault is stored and ends decoding for good.
 */
#include "platform/relay/websocket_decoder.hpp"

#include "platform/base/big_endian.hpp"
#include "platform/base/utf8.hpp"

#include <algorithm>
#include <utility>

namespace platform::relay::websocket {
namespace {

bool is_known(std::uint8_t opcode) {
    switch (static_cast<Opcode>(opcode)) {
    case Opcode::Continuation:
    case Opcode::Text:
    case Opcode::Binary:
    case Opcode::Close:
    case Opcode::Ping:
    case Opcode::Pong:
        return true;
    }
    return false;
}

} // namespace

void WebSocketDecoder::feed(ByteView bytes) {
    // Used bytes are dropped here, not after each frame, so what remains is moved once per feed.
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ = 0;
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

Result<Event, WebSocketFault> WebSocketDecoder::next() {
    if (fault_)
        return std::unexpected(*fault_);
    // The buffers are cleared one call late because the last event's view points into them.
    // Resetting the opcode also lets a new message begin.
    if (std::exchange(message_given_, false)) {
        message_.clear();
        message_opcode_.reset();
    }
    if (std::exchange(control_given_, false))
        control_.clear();
    for (;;) {
        if (!head_) {
            auto head = read_head();
            if (!head) {
                fault_ = head.error();
                return std::unexpected(*fault_);
            }
            if (!*head)
                return event::NeedMore{};
            head_ = **head;
            payload_taken_ = 0;
            // A continuation leaves the opcode alone, so the whole message keeps the kind of its
            // first frame.
            if (head_->opcode == Opcode::Text || head_->opcode == Opcode::Binary)
                message_opcode_ = head_->opcode;
        }
        take_payload();
        // `head_` stays set, so the next call goes on with this payload. An empty frame passes
        // straight through, as 0 is not less than 0.
        if (payload_taken_ < head_->length)
            return event::NeedMore{};
        const auto head = *std::exchange(head_, std::nullopt);
        auto event = frame_event(head);
        if (!event) {
            fault_ = event.error();
            return std::unexpected(*fault_);
        }
        if (*event)
            return std::move(**event);
    }
}

Result<std::optional<WebSocketDecoder::Head>, WebSocketFault> WebSocketDecoder::read_head() {
    const auto input = ByteView(input_).subspan(used_);
    // Until the head is whole, `used_` does not move; the next call reads the same bytes again
    // from the start.
    if (input.size() < 2)
        return std::nullopt;
    const Byte first = input[0];
    const Byte second = input[1];
    // These three bits belong to extensions, and this decoder handles none.
    if ((first & 0x70) != 0)
        return std::unexpected(WebSocketFault::ReservedBits);
    if (!is_known(first & 0x0f))
        return std::unexpected(WebSocketFault::UnknownOpcode);
    const auto opcode = static_cast<Opcode>(first & 0x0f);
    const bool fin = (first & 0x80) != 0;
    const bool masked = (second & 0x80) != 0;
    const std::uint8_t short_length = second & 0x7f;
    if (const auto fault = check_sequence(opcode, fin, short_length))
        return std::unexpected(*fault);
    if (role_ == Role::Server && !masked)
        return std::unexpected(WebSocketFault::UnmaskedFrame);
    if (role_ == Role::Client && masked)
        return std::unexpected(WebSocketFault::MaskedFrame);

    const std::size_t length_bytes = short_length == 126 ? 2 : short_length == 127 ? 8 : 0;
    // A masked frame with short length 126 has a head of 2 + 2 + 4 = 8 bytes.
    const std::size_t head_size = 2 + length_bytes + (masked ? 4 : 0);
    if (input.size() < head_size)
        return std::nullopt;
    Head head{fin, opcode, std::nullopt, short_length};
    if (length_bytes != 0) {
        head.length = read_big_endian(input.subspan(2, length_bytes));
        // A length must use its shortest form: 125 in two bytes is refused, as is 65535 in eight,
        // while 65536 is the first that needs eight. The top bit of the eight-byte form must be
        // zero.
        const std::uint64_t shortest = length_bytes == 2 ? 126 : 0x10000;
        if (head.length < shortest || (head.length >> 63) != 0)
            return std::unexpected(WebSocketFault::OverlongLength);
    }
    // Refused before any of it is read, so that nothing larger is ever held.
    if (!is_control(opcode) && head.length > message_size_ - message_.size())
        return std::unexpected(WebSocketFault::MessageTooBig);
    if (masked) {
        head.mask.emplace();
        std::copy_n(input.begin() + 2 + length_bytes, 4, head.mask->begin());
    }
    used_ += head_size;
    return head;
}

std::optional<WebSocketFault> WebSocketDecoder::check_sequence(Opcode opcode, bool fin,
                                                               std::uint8_t short_length) const {
    // Control frames may come between the fragments of a message, so the message in progress is
    // not looked at. Short lengths 126 and 127, which announce a longer field, are refused here
    // too.
    if (is_control(opcode)) {
        if (!fin)
            return WebSocketFault::FragmentedControlFrame;
        if (short_length > max_control_payload)
            return WebSocketFault::LongControlFrame;
        return std::nullopt;
    }
    if (opcode == Opcode::Continuation && !message_opcode_)
        return WebSocketFault::ContinuationOutsideMessage;
    if (opcode != Opcode::Continuation && message_opcode_)
        return WebSocketFault::DataFrameInsideMessage;
    return std::nullopt;
}

void WebSocketDecoder::take_payload() {
    const auto input = ByteView(input_).subspan(used_);
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(input.size(), head_->length - payload_taken_));
    // `read_head` has checked the length against the room left, so `message_` never outgrows
    // `message_size_` and the subtraction in that check cannot wrap.
    auto& gathered = is_control(head_->opcode) ? control_ : message_;
    const auto start = gathered.size();
    gathered.insert(gathered.end(), input.begin(),
                    input.begin() + static_cast<std::ptrdiff_t>(count));
    // The offset keeps the mask in step when a payload comes in pieces: after 5 bytes the next one
    // takes key byte 5 % 4 = 1. It counts within the frame, as each fragment has its own mask.
    if (head_->mask)
        apply_mask(std::span(gathered).subspan(start), *head_->mask, payload_taken_);
    used_ += count;
    payload_taken_ += count;
}

Result<std::optional<Event>, WebSocketFault> WebSocketDecoder::frame_event(const Head& head) {
    if (is_control(head.opcode))
        control_given_ = true;
    switch (head.opcode) {
    case Opcode::Ping:
        return event::Ping{control_};
    case Opcode::Pong:
        return event::Pong{control_};
    case Opcode::Close:
        return close_event(control_);
    case Opcode::Continuation:
    case Opcode::Text:
    case Opcode::Binary:
        // A fragment gives no event, and `next` goes on to the following frame.
        if (!head.fin)
            return std::nullopt;
        message_given_ = true;
        // `message_opcode_` is set here: a first frame sets it in `next`, and `check_sequence`
        // refuses a continuation without it.
        return event::Message{*message_opcode_ == Opcode::Binary, message_};
    }
    return std::nullopt;
}

Result<std::optional<Event>, WebSocketFault> WebSocketDecoder::close_event(ByteView payload) {
    if (payload.empty())
        return event::Close{};
    // A close code takes two bytes, so a payload is either empty or at least that long.
    if (payload.size() == 1)
        return std::unexpected(WebSocketFault::BadClosePayload);
    const auto code = read_big_endian<std::uint16_t>(payload, 0);
    if (!is_sendable_close_code(code))
        return std::unexpected(WebSocketFault::BadCloseCode);
    const auto reason = payload.subspan(2);
    if (!is_valid_utf8(reason))
        return std::unexpected(WebSocketFault::BadCloseReason);
    return event::Close{
        code, std::string_view(reinterpret_cast<const char*>(reason.data()), reason.size())};
}

} // namespace platform::relay::websocket
