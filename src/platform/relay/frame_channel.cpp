/*
 * Makes the server's and the client's channels behind one interface, and lets a timer abort a
 * channel.
 */
#include "platform/relay/frame_channel.hpp"

#include "platform/relay/accepted_channel.hpp"
#include "platform/relay/dialled_channel.hpp"

namespace platform::relay {

void abort_at(boost::asio::steady_timer& deadline, const std::shared_ptr<FrameChannel>& channel) {
    // The weak pointer keeps the timer from prolonging the channel's life. Cancelling the timer,
    // or changing its expiry, ends the wait with an error and aborts nothing, so the expiry must
    // be set before this call.
    deadline.async_wait([weak = std::weak_ptr(channel)](error_code error) {
        if (auto open = weak.lock(); open && !error)
            open->abort();
    });
}

std::shared_ptr<FrameChannel> make_accepted_channel(boost::asio::ip::tcp::socket socket,
                                                    std::shared_ptr<boost::asio::ssl::context> tls,
                                                    const ChannelLimits& limits) {
    // A null context makes this a plain TCP channel.
    return std::make_shared<websocket::AcceptedChannel>(
        limits, make_transport(std::move(socket), std::move(tls)));
}

std::shared_ptr<FrameChannel> make_dialled_channel(const boost::asio::any_io_executor& executor,
                                                   std::shared_ptr<boost::asio::ssl::context> tls,
                                                   DialTarget target, const ChannelLimits& limits) {
    return std::make_shared<websocket::DialledChannel>(std::move(target), limits, std::move(tls),
                                                       executor);
}

} // namespace platform::relay
