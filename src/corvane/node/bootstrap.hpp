#pragma once

#include "corvane/addrs/transport_info.hpp"
#include "corvane/net/address_book/address_book.hpp"
#include "platform/runtime/task.hpp"

namespace corvane::node {

enum class BootstrapOutcome {
    Inserted,
    /// The addresses name another node than the id they were given for: nothing was stored.
    Skipped,
};

/// Enters a node the configuration names as a bootstrap node into the address book, with the
/// addresses it was given taken as trusted, and waits for the book's answer.
platform::runtime::Task<platform::Result<BootstrapOutcome, net::AddressBookError>>
insert_bootstrap_node(const net::AddressBook& book, const core::VerifyingKey& node_id,
                      addrs::UnsignedTransportInfo addresses);

} // namespace corvane::node
