/*
 * Default steps for protocol handlers: accepting waits until the connection is established and
 * passes on its error, and shutdown does nothing.
 */
#include "corvane/net/endpoint/alpn_handler.hpp"

namespace corvane::net {

platform::runtime::Task<
    platform::Result<platform::quic::Connection, platform::quic::ConnectionError>>
AlpnHandler::on_accepting(platform::quic::Connecting connecting) {
    co_return co_await connecting.established();
}

platform::runtime::Task<void> AlpnHandler::shutdown() {
    co_return;
}

} // namespace corvane::net
