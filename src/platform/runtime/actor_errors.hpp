#pragma once

// The errors of the actor layer. Their texts reach users through the engine's own errors, so
// they are fixed here once.

#include "platform/base/error.hpp"
#include "platform/base/result.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace platform::runtime {

struct ActorLikelyTerminated {
    static constexpr std::string_view name = "ActorLikelyTerminated";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text =
        "Messaging failed to enqueue the message to the specified actor, the actor is likely "
        "terminated";
};
struct ChannelClosed {
    static constexpr std::string_view name = "ChannelClosed";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text = "Messaging failed because channel is closed";
};
// References are typed, so the layer itself never reports this case; it belongs to the set
// because code that relays a messaging failure by its text may meet any of the three.
struct InvalidActorType {
    static constexpr std::string_view name = "InvalidActorType";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text =
        "Messaging failed due to the provided actor type not matching the actor's properties";
};
/// Why a message did not reach an actor, or its answer did not come back.
class MessagingError : public ErrorOf<ActorLikelyTerminated, ChannelClosed, InvalidActorType> {
    using ErrorOf::ErrorOf;
};

/// A send that failed: the reason, and the message itself handed back to the sender.
template <typename M> class SendError : public ErrorTag {
public:
    SendError(MessagingError error, M message)
        : error_(std::move(error)), message_(std::move(message)) {}

    const MessagingError& error() const { return error_; }
    M& undelivered() { return message_; }
    M take_undelivered() && { return std::move(message_); }

    std::string message() const { return error_.message(); }
    std::string debug() const { return error_.debug(); }

private:
    MessagingError error_;
    M message_;
};

struct CallMessaging {
    static constexpr std::string_view name = "CallMessaging";
    static constexpr std::string_view text = "{}";
    MessagingError error;
};
struct CallTimedOut {
    static constexpr std::string_view name = "CallTimedOut";
    static constexpr std::string_view text = "timeout";
};
/// The failure of a call: the request was not delivered, its reply channel closed without an
/// answer, or the answer did not come within the caller's time-out.
class CallError : public ErrorOf<CallMessaging, CallTimedOut> {
    using ErrorOf::ErrorOf;
};

struct ActorFailed {
    static constexpr std::string_view name = "ActorFailed";
    static constexpr std::string_view text = "{}";
    std::string cause;
};
/// Why an actor failed: a hook returned an error (kept as its text) or threw.
class ActorError : public ErrorOf<ActorFailed> {
public:
    using ErrorOf::ErrorOf;

    template <Error E>
    requires(!std::is_same_v<E, ActorError>) ActorError(const E& error)
        : ErrorOf(ActorFailed{error.message()}) {}
};

/// What an actor's hooks return: nothing, or the error that ends the actor as failed.
using ActorResult = Result<void, ActorError>;

struct StartFailed {
    static constexpr std::string_view name = "StartFailed";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text = "Actor failed to start: {}";
    std::string cause;
};
/// A spawn whose start step failed; the actor never ran.
class SpawnError : public ErrorOf<StartFailed> {
    using ErrorOf::ErrorOf;
};

/// The cases with which an error type of the callers passes the actor layer's failures on,
/// showing their texts unchanged.
namespace actor_cases {
struct ActorSpawn {
    static constexpr std::string_view name = "ActorSpawn";
    static constexpr std::string_view text = "{}";
    SpawnError inner;
};
struct ActorRpc {
    static constexpr std::string_view name = "ActorRpc";
    static constexpr std::string_view text = "{}";
    CallError inner;
};
} // namespace actor_cases

} // namespace platform::runtime
