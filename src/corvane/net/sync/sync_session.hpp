#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/net/endpoint/endpoint_api.hpp"
#include "corvane/sync/protocols/topic_handshake_error.hpp"
#include "corvane/sync/protocols/topic_log_sync.hpp"
#include "platform/base/error.hpp"
#include "platform/quic/connection.hpp"
#include "platform/runtime/actor.hpp"
#include "platform/runtime/oneshot.hpp"
#include "platform/runtime/time.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace corvane::net {

/// Fired by the topic manager to end a session at once: its connection is closed, and so the
/// sync fails and unwinds in order. Stopping the actor instead would cut the sync short in the
/// middle of its work.
using SessionCloser = platform::runtime::OneshotSender<std::monostate>;
using SessionClosing = platform::runtime::OneshotReceiver<std::monostate>;

namespace sync_session_message {
/// Connect to the node and sync the topic with it.
struct Initiate {
    sync::TopicLogSyncConfig protocol;
    std::string protocol_id;
    core::VerifyingKey node_id;
    core::Topic topic;
    std::uint64_t session_id;
    SessionClosing closing;
};
/// Sync over a connection the node opened and whose topic handshake was answered.
struct Accept {
    sync::TopicLogSyncConfig protocol;
    platform::quic::Connection connection;
    core::Topic topic;
    std::uint64_t session_id;
    SessionClosing closing;
};
} // namespace sync_session_message

namespace sync_session_error {
struct Endpoint {
    static constexpr std::string_view name = "Endpoint";
    static constexpr std::string_view text = "{}";
    EndpointError inner;
};
struct Connection {
    static constexpr std::string_view name = "Connection";
    static constexpr std::string_view text = "{}";
    platform::quic::ConnectionError inner;
};
struct Handshake {
    static constexpr std::string_view name = "Handshake";
    static constexpr std::string_view text = "{}";
    sync::TopicHandshakeError inner;
};
struct Sync {
    static constexpr std::string_view name = "Sync";
    static constexpr std::string_view text = "{}";
    sync::TopicLogSyncError inner;
};
} // namespace sync_session_error

/// Why a sync session ended before its end.
class SyncSessionError
    : public platform::ErrorOf<sync_session_error::Endpoint, sync_session_error::Connection,
                               sync_session_error::Handshake, sync_session_error::Sync> {
public:
    using ErrorOf::ErrorOf;
};

/// Runs one sync session with one node over one connection: the topic handshake on its first
/// stream (when this side opened it), the topic log sync on its second. It takes one message,
/// and stops itself once the sync is over; a failure reaches its topic manager as its error.
class SyncSession {
public:
    using Message = std::variant<sync_session_message::Initiate, sync_session_message::Accept>;
    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<SyncSession>;

    static constexpr std::string_view initiate_completed = "sync protocol initiate completed";
    static constexpr std::string_view accept_completed = "sync protocol accept completed";
    static constexpr std::string_view completed_reason = "sync session completed";
    static constexpr std::string_view closed_reason = "sync session closed by its topic";
    /// How long a side whose sync is over waits for the peer to finish its half of the stream
    /// before it closes: closing earlier would cut off data the peer has not read yet.
    static constexpr platform::runtime::Duration close_linger = std::chrono::seconds(5);

    explicit SyncSession(EndpointApi endpoint);

    Task<Result> handle(sync_session_message::Initiate request, Context& context);
    Task<Result> handle(sync_session_message::Accept request, Context& context);

private:
    Task<platform::Result<void, SyncSessionError>> initiate(sync_session_message::Initiate request);
    static Task<platform::Result<void, SyncSessionError>>
    accept(sync_session_message::Accept request);

    EndpointApi endpoint_;
};

} // namespace corvane::net
