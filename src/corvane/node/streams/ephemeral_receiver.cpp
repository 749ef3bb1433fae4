/*
 * Loops over the overlay's deliveries until one passes decoding and freshness, and skips the rest
 * silently. A closed channel ends the loop with no message.
 */
#include "corvane/node/streams/ephemeral_receiver.hpp"

namespace corvane::node::streams {

platform::runtime::Task<std::optional<EphemeralMessage>> EphemeralReceiver::next() {
    while (true) {
        auto received = co_await deliveries_.receive();
        if (!received) {
            if (received.error().is<platform::runtime::Closed>())
                co_return std::nullopt;
            continue; // fell behind: what it missed is gone
        }
        auto message = decode_ephemeral_message(*received, topic_);
        if (!message)
            continue;
        // Comes after decoding has verified the signature, because acceptance records the stamp as
        // the author's newest.
        if (!freshness_.accept(message->author, message->timestamp, core::Timestamp::now()))
            continue;
        co_return message;
    }
}

} // namespace corvane::node::streams
