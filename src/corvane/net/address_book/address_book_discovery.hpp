#pragma once

#include "corvane/core/signing_key.hpp"
#include "corvane/net/address_book/address_book.hpp"
#include "platform/quic/address_lookup.hpp"
#include "platform/runtime/semaphore.hpp"

namespace corvane::net {

/// The connection layer's address lookup, served from the address book: resolving a peer follows
/// its record, and the node's own addresses are signed into its own record, from where peer
/// discovery passes them on.
class AddressBookDiscovery : public platform::quic::AddressLookup {
public:
    static constexpr std::string_view provenance = "address_book";

    AddressBookDiscovery(AddressBook book, core::SigningKey key)
        : book_(std::move(book)), key_(std::move(key)) {}

    /// A stream that yields the peer's first transport address each time its record changes, an
    /// error while its last connection attempt failed, and nothing while it has no address.
    std::unique_ptr<platform::quic::LookupStream>
    resolve(const platform::addressing::EndpointId& id) override;

    /// Signs the own addresses, stamped after the stored ones, and stores them unless they are
    /// the same list as before. One publish at a time; failures are dropped, the next change
    /// tries again.
    platform::runtime::Task<void> publish(platform::quic::OwnAddresses own) override;

private:
    AddressBook book_;
    core::SigningKey key_;
    platform::runtime::Semaphore publishing_{1};
};

/// The node id of a connection-layer id: the same key, already checked when the id was made.
core::VerifyingKey node_id_of(const platform::addressing::EndpointId& id);
/// The connection-layer id of a node id.
platform::addressing::EndpointId endpoint_id_of(const core::VerifyingKey& node_id);

} // namespace corvane::net
