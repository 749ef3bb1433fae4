#include "platform/relay/dialled_channel.hpp"

namespace platform::relay::websocket_channel {

template <typename Stream> asio::awaitable<error_code> DialledChannel<Stream>::open() {
    if (const auto error =
            co_await connect_to(resolver_, beast::get_lowest_layer(this->ws_), target_))
        co_return error;
    if constexpr (is_tls<Stream>) {
        if (const auto error = co_await secure())
            co_return error;
    }
    co_return co_await upgrade();
}

std::shared_ptr<FrameChannel> dial_plain(const asio::any_io_executor& executor, DialTarget target,
                                         const ChannelLimits& limits) {
    return std::make_shared<DialledChannel<PlainStream>>(std::move(target), limits, nullptr,
                                                         executor);
}

std::shared_ptr<FrameChannel> dial_tls(const asio::any_io_executor& executor,
                                       std::shared_ptr<asio::ssl::context> tls, DialTarget target,
                                       const ChannelLimits& limits) {
    return std::make_shared<DialledChannel<TlsStream>>(std::move(target), limits, std::move(tls),
                                                       executor);
}

} // namespace platform::relay::websocket_channel
