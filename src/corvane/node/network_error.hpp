#pragma once

#include "corvane/net/errors/network_errors.hpp"
#include "corvane/node/node_errors.hpp"
#include "platform/base/error.hpp"
#include "platform/runtime/actor_errors.hpp"

#include <string_view>

namespace corvane::node {

namespace network_error {
using AddressBook = net::AddressBookFailure;
struct Endpoint {
    static constexpr std::string_view name = "Endpoint";
    static constexpr std::string_view text = "{}";
    net::EndpointError inner;
};
struct Mdns {
    static constexpr std::string_view name = "Mdns";
    static constexpr std::string_view text = "{}";
    ActorStartError inner;
};
struct LogSync {
    static constexpr std::string_view name = "LogSync";
    static constexpr std::string_view text = "{}";
    ActorStartError inner;
};
struct Discovery {
    static constexpr std::string_view name = "Discovery";
    static constexpr std::string_view text = "{}";
    ActorStartError inner;
};
struct Gossip {
    static constexpr std::string_view name = "Gossip";
    static constexpr std::string_view text = "{}";
    ActorStartError inner;
};
} // namespace network_error

/// Why the network of a node did not start: the step that failed, showing its error's text
/// alone. `AddressBook` is also the failure of a bootstrap node's insertion.
class NetworkError : public platform::ErrorOf<network_error::AddressBook, network_error::Endpoint,
                                              network_error::Mdns, network_error::Discovery,
                                              network_error::Gossip, network_error::LogSync> {
    using ErrorOf::ErrorOf;
};

} // namespace corvane::node
