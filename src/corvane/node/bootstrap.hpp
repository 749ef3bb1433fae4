#pragma once

#include "corvane/addrs/transport_info.hpp"
#include "corvane/net/address_book/address_book.hpp"
#include "platform/runtime/task.hpp"

#include <string>

namespace corvane::node {

enum class BootstrapOutcome {
    Inserted,
    /// The addresses name another node than the id they were given for: nothing was stored.
    Skipped,
};

/// What is known of a bootstrap node before it tells its own addresses: its relay, stamped now.
addrs::UnsignedTransportInfo bootstrap_transport_info(const core::VerifyingKey& node_id,
                                                      std::string relay_url);

/// Enters a node the configuration names as a bootstrap node into the address book, with the
/// addresses it was given taken as trusted, and waits for the book's answer.
platform::runtime::Task<platform::Result<BootstrapOutcome, net::AddressBookError>>
insert_bootstrap_node(const net::AddressBook& book, const core::VerifyingKey& node_id,
                      addrs::UnsignedTransportInfo addresses);

} // namespace corvane::node
