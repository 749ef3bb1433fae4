/*
 * Waits out a dial attempt in two stages, its start and its handshake, and reports a failure of
 * either as its message text.
 */
#include "platform/overlay/transport.hpp"

namespace platform::overlay {

runtime::Task<Result<quic::Connection, std::string>>
established(Result<quic::Connecting, quic::ConnectError> attempt) {
    if (!attempt)
        co_return std::unexpected(attempt.error().message());
    auto connection = co_await attempt->established();
    if (!connection)
        co_return std::unexpected(connection.error().message());
    co_return std::move(*connection);
}

} // namespace platform::overlay
