#pragma once

#include "corvane/store/errors.hpp"
#include "platform/base/error.hpp"

#include <string_view>

namespace corvane::discovery {

namespace discovery_session_error {
/// Reading the address book for the `Nodes` message failed.
struct Store {
    static constexpr std::string_view name = "Store";
    static constexpr std::string_view text = "{}";
    store::SqliteError inner;
};
/// Reading the own topics failed.
struct Subscription {
    static constexpr std::string_view name = "Subscription";
    static constexpr std::string_view text = "{}";
    store::SqliteError inner;
};
struct UnexpectedMessage {
    static constexpr std::string_view name = "UnexpectedMessage";
    static constexpr std::string_view text = "received unexpected message";
};
/// The stream ended before the message the step expects, or what came did not read as one.
/// The cause is dropped: the peer learns nothing from it and the node cannot act on it.
struct Stream {
    static constexpr std::string_view name = "Stream";
    static constexpr std::string_view text = "stream closed unexpectedly";
};
struct Sink {
    static constexpr std::string_view name = "Sink";
    static constexpr std::string_view text = "sink closed unexpectedly";
};
} // namespace discovery_session_error

/// Why one side of a discovery exchange ended before its last step.
class DiscoverySessionError
    : public platform::ErrorOf<discovery_session_error::Store,
                               discovery_session_error::Subscription,
                               discovery_session_error::UnexpectedMessage,
                               discovery_session_error::Stream, discovery_session_error::Sink> {
    using ErrorOf::ErrorOf;
};

} // namespace corvane::discovery
