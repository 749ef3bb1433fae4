#pragma once

#include "platform/base/error.hpp"
#include "platform/runtime/actor_errors.hpp"

#include <string>
#include <string_view>

namespace corvane::net {

namespace sync_handle_error {
/// The request did not reach the sync manager, or it failed before answering.
struct Rpc {
    static constexpr std::string_view name = "Rpc";
    static constexpr std::string_view text = "{}";
    platform::runtime::CallError inner;
};
/// The topic manager has ended, so the operation was not taken.
struct Send {
    static constexpr std::string_view name = "Send";
    static constexpr std::string_view text = "{}";
    platform::runtime::MessagingError inner;
};
struct NoStream {
    static constexpr std::string_view name = "NoStream";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text = "no stream exists for the given topic";
};
} // namespace sync_handle_error

/// Why a subscription of a topic's sync, or a use of it, failed.
class SyncHandleError : public platform::ErrorOf<sync_handle_error::Rpc, sync_handle_error::Send,
                                                 sync_handle_error::NoStream> {
public:
    using ErrorOf::ErrorOf;
};

} // namespace corvane::net
