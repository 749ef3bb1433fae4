#pragma once

#include "corvane/addrs/node_info_error.hpp"
#include "corvane/store/errors.hpp"
#include "platform/base/error.hpp"
#include "platform/runtime/actor_errors.hpp"

#include <string_view>

namespace corvane::net {

namespace address_book_error {
using platform::runtime::actor_cases::ActorRpc;
using platform::runtime::actor_cases::ActorSpawn;
struct Store {
    static constexpr std::string_view name = "Store";
    static constexpr std::string_view text = "{}";
    store::SqliteError inner;
};
struct NodeInfo {
    static constexpr std::string_view name = "NodeInfo";
    static constexpr std::string_view text = "{}";
    addrs::NodeInfoError inner;
};
} // namespace address_book_error

/// The failures of the address book and of its calls. Each shows its inner error's text alone.
class AddressBookError
    : public platform::ErrorOf<address_book_error::ActorSpawn, address_book_error::ActorRpc,
                               address_book_error::Store, address_book_error::NodeInfo> {
    using ErrorOf::ErrorOf;
};

} // namespace corvane::net
