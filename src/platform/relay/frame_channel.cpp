#include "platform/relay/frame_channel.hpp"

#include "platform/relay/websocket_channel.hpp"

namespace platform::relay {

void abort_at(boost::asio::steady_timer& deadline, const std::shared_ptr<FrameChannel>& channel) {
    deadline.async_wait([weak = std::weak_ptr(channel)](error_code error) {
        if (auto open = weak.lock(); open && !error)
            open->abort();
    });
}

std::shared_ptr<FrameChannel> make_accepted_channel(boost::asio::ip::tcp::socket socket,
                                                    std::shared_ptr<boost::asio::ssl::context> tls,
                                                    const ChannelLimits& limits) {
    if (tls)
        return websocket_channel::accept_tls(std::move(socket), std::move(tls), limits);
    return websocket_channel::accept_plain(std::move(socket), limits);
}

std::shared_ptr<FrameChannel> make_dialled_channel(const boost::asio::any_io_executor& executor,
                                                   std::shared_ptr<boost::asio::ssl::context> tls,
                                                   DialTarget target, const ChannelLimits& limits) {
    if (tls)
        return websocket_channel::dial_tls(executor, std::move(tls), std::move(target), limits);
    return websocket_channel::dial_plain(executor, std::move(target), limits);
}

} // namespace platform::relay
