#include "corvane/node/bootstrap.hpp"

#include "corvane/net/address_book/address_book_discovery.hpp"

namespace corvane::node {

addrs::UnsignedTransportInfo bootstrap_transport_info(const core::VerifyingKey& node_id,
                                                      std::string relay_url) {
    return {{core::Timestamp::now().micros, 0},
            addrs::bootstrap_addresses_from_relay_url(net::endpoint_id_of(node_id),
                                                      std::move(relay_url))};
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<platform::Result<BootstrapOutcome, net::AddressBookError>>
insert_bootstrap_node(const net::AddressBook& book, const core::VerifyingKey& node_id,
                      addrs::UnsignedTransportInfo addresses) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    addrs::NodeInfo record{node_id, true};
    // A fresh record holds no addresses yet, so the merge takes any that belong to the node.
    if (!record.update_transports(std::move(addresses)))
        co_return BootstrapOutcome::Skipped;
    auto inserted = co_await book.insert_node_info(std::move(record));
    if (!inserted)
        co_return std::unexpected(inserted.error());
    co_return BootstrapOutcome::Inserted;
}

} // namespace corvane::node
