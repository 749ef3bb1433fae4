#include "corvane/node/node.hpp"

#include "corvane/node/bootstrap.hpp"
#include "corvane/node/node_builder.hpp"

namespace corvane::node {

platform::runtime::Task<platform::Result<Node, NodeStartError>> Node::spawn() {
    return NodeBuilder{}.spawn();
}

platform::runtime::Task<platform::Result<void, NetworkError>>
Node::insert_bootstrap(core::VerifyingKey node_id, std::string relay_url) const {
    auto inserted = co_await insert_bootstrap_node(
        network_.address_book(), node_id, bootstrap_transport_info(node_id, std::move(relay_url)));
    if (!inserted)
        co_return std::unexpected(network_error::AddressBook{inserted.error()});
    co_return platform::Result<void, NetworkError>{};
}

} // namespace corvane::node
