/*
 * Drives one WebSocket connection: bytes from the transport go into the decoder, and its events
 * either become messages for the reader or are answered here. Outgoing frames, whoever asks for
 * them, pass through `write_frame` under the write turn. The end is recorded once in `ended_`,
 * which the read loop and the writers check before going on. One timer bounds the opening and
 * closing handshakes, another watches for a quiet peer. An opening runs `start_opening` first,
 * then `opened`, before any message is read or written.
 */
#include "platform/relay/websocket_channel.hpp"

#include <utility>

namespace platform::relay::websocket {
namespace {

namespace asio = boost::asio;

std::pair<CloseCode, std::string_view> close_frame_of(CloseReason reason) {
    switch (reason) {
    case CloseReason::Refused:
        return {CloseCode::PolicyViolation, "key proof refused"};
    case CloseReason::Replaced:
        return {CloseCode::Normal, "replaced by a newer connection with the same key"};
    case CloseReason::Full:
        return {CloseCode::TryAgainLater, "too many clients"};
    case CloseReason::ProtocolViolation:
        return {CloseCode::ProtocolError, "not a relay frame"};
    case CloseReason::ShuttingDown:
        return {CloseCode::GoingAway, "the relay is shutting down"};
    }
    return {CloseCode::InternalError, ""};
}

CloseCode close_code_of(WebSocketFault fault) {
    switch (fault) {
    case WebSocketFault::MessageTooBig:
        return CloseCode::MessageTooBig;
    case WebSocketFault::TextMessage:
        return CloseCode::UnsupportedData;
    default:
        return CloseCode::ProtocolError;
    }
}

} // namespace

WebSocketChannel::WebSocketChannel(Role role, const ChannelLimits& limits,
                                   std::unique_ptr<ChannelTransport> transport)
    : role_(role), limits_(limits), transport_(std::move(transport)),
      decoder_(role, limits.message_size), deadline_(transport_->socket().get_executor()),
      idle_timer_(transport_->socket().get_executor()) {
    // Only a client masks its frames; whether `masks_` is set is what `write_frame` goes by.
    if (role == Role::Client)
        masks_.emplace(crypto::SeededRandom::from_secure_source());
}

void WebSocketChannel::start_opening() {
    deadline_.expires_after(limits_.handshake_time);
    // `shared_from_this` needs the channel to be owned by a `shared_ptr` already, so this cannot
    // be called from a constructor.
    abort_at(deadline_, shared_from_this());
}

void WebSocketChannel::opened(ByteView early) {
    // The opening is over, so its deadline must not fire later; `send_close` uses the same timer
    // again.
    deadline_.cancel();
    decoder_.feed(early);
    last_received_ = Clock::now();
    watch_idle(last_received_ + limits_.keep_alive);
}

// The view returned points into the decoder's buffer and the turn is released on return, so the
// caller must be done with the bytes before the next read.
asio::awaitable<Result<ByteView, error_code>> WebSocketChannel::read() {
    const auto turn = co_await read_turn_.acquire();
    co_return co_await receive();
}

asio::awaitable<Result<ByteView, error_code>> WebSocketChannel::receive() {
    // Faults, closes and transport errors do not return from where they occur. They set `ended_`,
    // and the next pass returns it, so each way of ending gives the caller the reason recorded
    // first.
    for (;;) {
        if (ended_)
            co_return std::unexpected(ended_);
        auto next = decoder_.next();
        if (!next) {
            co_await fail(next.error());
            continue;
        }
        if (std::holds_alternative<event::NeedMore>(*next)) {
            if (const auto error = co_await read_more())
                end(error);
        } else if (const auto* message = std::get_if<event::Message>(&*next)) {
            if (message->binary)
                co_return message->payload;
            co_await fail(WebSocketFault::TextMessage);
        } else if (const auto* ping = std::get_if<event::Ping>(&*next)) {
            co_await answer_ping(Bytes(ping->payload.begin(), ping->payload.end()));
        } else if (const auto* close = std::get_if<event::Close>(&*next)) {
            co_await answer_close(close->code);
        }
        // A pong needs nothing: that it came counts as hearing from the peer.
    }
}

asio::awaitable<error_code> WebSocketChannel::read_more() {
    const auto size = co_await transport_->read_some(input_);
    if (!size)
        co_return size.error();
    // Any bytes count as a sign of life, even part of a frame, and take back an unanswered ping.
    last_received_ = Clock::now();
    pinged_ = false;
    decoder_.feed(ByteView(input_).first(*size));
    co_return error_code{};
}

asio::awaitable<error_code> WebSocketChannel::write(ByteView message) {
    const auto turn = co_await write_turn_.acquire();
    // Checked only once the turn is held, as the connection may have ended or a close frame gone
    // out during the wait.
    if (ended_)
        co_return ended_;
    if (close_sent_)
        co_return WebSocketFault::Closed;
    co_return co_await write_frame(Opcode::Binary, message);
}

asio::awaitable<error_code> WebSocketChannel::write_frame(Opcode opcode, ByteView payload) {
    std::optional<MaskKey> mask;
    if (masks_) {
        const auto bits = masks_->next_u64();
        mask.emplace();
        // Takes the low bytes of the draw, lowest first: bits ending in 0x55667788 give the mask
        // 88 77 66 55.
        for (std::size_t i = 0; i < mask->size(); ++i)
            (*mask)[i] = static_cast<Byte>(bits >> (8 * i));
    }
    // `output_` is shared by all frames and must stay unchanged until the transport has written
    // it. A caller without the write turn would clear a frame still being sent.
    output_.clear();
    append_frame(output_, opcode, payload, mask);
    co_return co_await transport_->write(output_);
}

asio::awaitable<void> WebSocketChannel::answer_ping(Bytes payload) {
    const auto turn = co_await write_turn_.acquire();
    // A failed write ends the connection at the next read, which fails too.
    if (!ended_ && !close_sent_)
        co_await write_frame(Opcode::Pong, payload);
}

asio::awaitable<void> WebSocketChannel::answer_close(std::optional<std::uint16_t> code) {
    Bytes echo;
    // The code goes back in network byte order: 1000, which is 0x03E8, becomes the bytes 03 E8. A
    // close without a code is echoed with an empty payload.
    if (code)
        echo = {static_cast<Byte>(*code >> 8), static_cast<Byte>(*code)};
    co_await send_close(std::move(echo));
    if (role_ == Role::Client)
        co_await wait_for_server_end();
    end(WebSocketFault::Closed);
}

asio::awaitable<void> WebSocketChannel::send_close(Bytes payload) {
    // A peer that reads nothing would hold the close up for ever, and with it every write
    // waiting for its turn.
    if (!std::exchange(closing_, true)) {
        deadline_.expires_after(limits_.handshake_time);
        abort_at(deadline_, shared_from_this());
    }
    const auto turn = co_await write_turn_.acquire();
    // `close_sent_` is set before the write, under the turn, so at most one close frame goes out
    // and no data frame follows it.
    if (ended_ || std::exchange(close_sent_, true))
        co_return;
    co_await write_frame(Opcode::Close, payload);
}

asio::awaitable<void> WebSocketChannel::fail(WebSocketFault fault) {
    co_await send_close(close_payload(close_code_of(fault), ""));
    end(fault);
}

asio::awaitable<void> WebSocketChannel::wait_for_server_end() {
    while (co_await transport_->read_some(input_)) {
    }
}

asio::awaitable<void> WebSocketChannel::close(CloseReason reason) {
    const auto [code, text] = close_frame_of(reason);
    co_await send_close(close_payload(code, text));
    // A read in progress holds this turn and handles the peer's close itself. In that case
    // `receive` finds `ended_` set and the loop below ends at once.
    const auto turn = co_await read_turn_.acquire();
    // What comes before the peer's close is dropped.
    while (co_await receive()) {
    }
}

void WebSocketChannel::abort() {
    end(asio::error::operation_aborted);
}

// Over TLS no closing alert goes out first: the close frames, which TLS carries, already tell
// each side that nothing was cut off, and a peer that is gone would only make it wait.
void WebSocketChannel::end(error_code reason) {
    // The first reason stays: the `abort` of a late deadline does not hide the fault that started
    // the closing.
    if (!ended_)
        ended_ = reason;
    error_code ignored;
    // Closing the socket makes reads and writes still pending on it fail, which wakes the
    // coroutines waiting for them.
    transport_->socket().close(ignored);
    deadline_.cancel();
    idle_timer_.cancel();
    if (pinging_)
        pinging_->abort();
}

void WebSocketChannel::watch_idle(Clock::time_point at) {
    idle_timer_.expires_at(at);
    // The weak pointer keeps the timer from holding the channel alive; a cancelled wait arrives
    // with an error and does nothing.
    idle_timer_.async_wait([weak = weak_from_this()](error_code error) {
        if (auto self = weak.lock(); self && !error)
            self->idle_passed();
    });
}

// A peer quiet for the keep-alive time is pinged; quiet as long again, it is gone.
void WebSocketChannel::idle_passed() {
    if (ended_ || closing_)
        return; // the closing handshake has its own deadline
    const auto now = Clock::now();
    // The timer is not moved at each read but corrected here. With a keep-alive of 30 s and bytes
    // last seen at 20 s, it fires at 30 s and is set again for 50 s. A ping goes out then, and
    // continued silence ends the connection at 80 s.
    if (const auto quiet_until = last_received_ + limits_.keep_alive; now < quiet_until) {
        watch_idle(quiet_until);
        return;
    }
    if (pinged_) {
        abort();
        return;
    }
    pinged_ = true;
    // The ping runs as a task of its own, because it may have to wait for the write turn and this
    // timer callback cannot. `end` aborts it through the handle.
    pinging_.emplace(
        runtime::TaskHandle::spawn(idle_timer_.get_executor(), ping(shared_from_this())));
    watch_idle(now + limits_.keep_alive);
}

// Takes the channel as a `shared_ptr` so that it outlives the wait for the turn and the write.
asio::awaitable<void> WebSocketChannel::ping(std::shared_ptr<WebSocketChannel> self) {
    const auto turn = co_await self->write_turn_.acquire();
    if (!self->ended_ && !self->close_sent_)
        co_await self->write_frame(Opcode::Ping, {});
}

} // namespace platform::relay::websocket
