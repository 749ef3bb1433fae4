#pragma once

#include "platform/base/error.hpp"
#include "platform/runtime/actor_errors.hpp"

#include <string>
#include <string_view>

namespace corvane::node {

/// The failure of a call to one of the node's actors: "timeout" when no reply came in time,
/// otherwise the actor layer's text for the failed messaging.
using RpcError = platform::runtime::CallError;

/// Why one of the node's network actors did not start: its start step failed, or the call that
/// set it up did; shows the inner text alone.
class ActorStartError : public platform::ErrorOf<platform::runtime::actor_cases::ActorSpawn,
                                                 platform::runtime::actor_cases::ActorRpc> {
    using ErrorOf::ErrorOf;
};

struct InternalActor {
    static constexpr std::string_view name = "InternalActor";
    static constexpr std::string_view text = "error occurred in internal actor: {}";
    std::string cause;
};
/// Why a topic stream or an ephemeral stream could not be opened.
class CreateStreamError : public platform::ErrorOf<InternalActor> {
    using ErrorOf::ErrorOf;
};

} // namespace corvane::node
