#include "platform/relay/dialled_channel.hpp"

namespace platform::relay::websocket_channel {

// The server name for virtual hosts (only a domain is sent, as TLS says), and the check of the
// certificate's chain and of its name against the host.
template <> asio::awaitable<error_code> DialledChannel<TlsStream>::secure() {
    auto& tls = this->ws_.next_layer();
    if (target_.host_is_domain &&
        SSL_set_tlsext_host_name(tls.native_handle(), target_.host.c_str()) != 1)
        co_return error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
    tls.set_verify_mode(asio::ssl::verify_peer);
    tls.set_verify_callback(asio::ssl::host_name_verification(target_.host));
    auto [error] = co_await tls.async_handshake(asio::ssl::stream_base::client, as_result);
    co_return error;
}

} // namespace platform::relay::websocket_channel
