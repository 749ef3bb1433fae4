#pragma once

#include "corvane/net/errors/network_errors.hpp"
#include "platform/base/error.hpp"
#include "platform/runtime/actor_errors.hpp"

#include <string_view>

namespace corvane::net {

namespace gossip_error {
struct Internal {
    static constexpr std::string_view name = "Internal";
    // Fixed text: callers show it as it stands.
    static constexpr std::string_view text = "error in internal gossip actor occurred";
};
} // namespace gossip_error

/// Why a payload was not published: the topic's session is gone and could not be made again,
/// or the payload is larger than the topic's overlay carries.
class GossipError : public platform::ErrorOf<gossip_error::Internal> {
    using ErrorOf::ErrorOf;
};

namespace gossip_client_error {
using AddressBook = AddressBookFailure;
using platform::runtime::actor_cases::ActorRpc;
} // namespace gossip_client_error

/// Why a subscription or the topic events could not be had from the gossip manager.
class GossipClientError
    : public platform::ErrorOf<gossip_client_error::AddressBook, gossip_client_error::ActorRpc> {
    using ErrorOf::ErrorOf;
};

} // namespace corvane::net
