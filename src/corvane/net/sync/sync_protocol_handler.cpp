#include "corvane/net/sync/sync_protocol_handler.hpp"

#include "corvane/net/address_book/address_book_discovery.hpp"
#include "corvane/sync/protocols/topic_handshake.hpp"

namespace corvane::net {

namespace rt = platform::runtime;

namespace {

/// The accepting side of the topic handshake on the first stream the peer opens; `connection`
/// is a second handle on the caller's.
rt::Task<platform::Result<core::Topic, std::string>>
answer_handshake(platform::quic::Connection connection) {
    auto stream = co_await connection.accept_bi();
    if (!stream)
        co_return std::unexpected(stream.error().message());
    sync::TopicHandshakeWriter writer(stream->send);
    sync::TopicHandshakeReader reader(stream->recv);
    auto [events, unread] = rt::make_bounded_queue<sync::TopicHandshakeEvent>(128);
    auto topic = co_await sync::TopicHandshake::accept(writer, reader, events);
    if (!topic)
        co_return std::unexpected(topic.error().message());
    co_return *topic;
}

} // namespace

rt::Task<platform::Result<void, std::string>>
SyncProtocolHandler::accept(platform::quic::Connection connection) {
    const auto node_id = node_id_of(connection.remote_id());
    auto topic = co_await rt::with_timeout(answer_handshake(connection), handshake_timeout);
    if (!topic)
        co_return std::unexpected(topic.error().message());
    if (!*topic)
        co_return std::unexpected(topic->error());
    // Undelivered, the message is dropped here and the connection with it.
    if (auto sent =
            manager_.send(sync_manager_message::Accept{std::move(connection), node_id, **topic});
        !sent)
        co_return std::unexpected(sent.error().message());
    co_return platform::Result<void, std::string>{};
}

} // namespace corvane::net
