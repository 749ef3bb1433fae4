/*
 * The address book serves here as an address lookup for the QUIC endpoint, in both directions.
 * `resolve` hands out a stream that subscribes to one node's record and turns its updates into
 * lookup answers. `publish` signs the node's own addresses and puts them into the book, where such
 * streams can pick them up. The two id conversions at the end of the lookup part link the book's
 * keys with the endpoint's ids.
 */
#include "corvane/net/address_book/address_book_discovery.hpp"

#include "platform/base/invariant.hpp"

namespace corvane::net {
namespace {

using platform::quic::LookupError;
using platform::quic::LookupItem;
using LookupResult = platform::Result<LookupItem, LookupError>;

LookupResult lookup_error(std::string reason) {
    return std::unexpected(platform::quic::lookup_error::Failed{
        std::string(AddressBookDiscovery::provenance), std::move(reason)});
}

/// The last connection attempt to a node that is no bootstrap node failed.
bool is_stale(const addrs::NodeInfo& info) {
    // Failure at 200 and success at 100 is stale; success at 300, or at 200 as well, is not. A
    // node that never failed is not stale, and one that failed without ever succeeding is.
    const auto& metrics = info.metrics;
    return !info.bootstrap && metrics.last_failed_at &&
           (!metrics.last_succeeded_at || *metrics.last_succeeded_at < *metrics.last_failed_at);
}

// Subscribes on the first `next()` and then stays on that subscription. A failed subscription is
// reported once as an error, after which the stream has ended.
class BookLookupStream : public platform::quic::LookupStream {
public:
    BookLookupStream(AddressBook book, core::VerifyingKey node_id)
        : book_(std::move(book)), node_id_(node_id) {}

    platform::runtime::Task<std::optional<LookupResult>> next() override {
        if (!subscription_) {
            if (ended_)
                co_return std::nullopt;
            // False asks for more than updates, so a record already in the book can answer without
            // waiting for a change.
            auto subscribed = co_await book_.watch_node_info(node_id_, false);
            if (!subscribed) {
                ended_ = true;
                co_return lookup_error("address book actor did not respond with subscription");
            }
            subscription_.emplace(*std::move(subscribed));
        }
        // Updates that give no answer, such as a record without addresses, are skipped and the
        // wait goes on. A stale record does answer, with an error, and a later `next()` may still
        // yield an address.
        for (;;) {
            auto update = co_await subscription_->receive();
            if (!update)
                co_return std::nullopt; // the address book has ended
            if (auto answer = answer_for(update->value))
                co_return answer;
        }
    }

private:
    std::optional<LookupResult> answer_for(const std::optional<addrs::NodeInfo>& info) const {
        if (!info)
            return std::nullopt;
        // Staleness is checked before the addresses, so a stale node is reported even when its
        // record holds none.
        if (is_stale(*info))
            return lookup_error("node is marked as stale");
        if (!info->transports || info->transports->addresses().empty())
            return std::nullopt;
        const auto& endpoint = info->transports->addresses().front().endpoint;
        // Only the asked node's own address may answer for it.
        if (node_id_of(endpoint.id) != node_id_)
            return std::nullopt;
        return LookupItem{endpoint, std::string(AddressBookDiscovery::provenance)};
    }

    AddressBook book_;
    core::VerifyingKey node_id_;
    std::optional<NodeInfoSubscription> subscription_;
    bool ended_ = false;
};

} // namespace

core::VerifyingKey node_id_of(const platform::addressing::EndpointId& id) {
    // Both types hold a checked public key, so a failure here is a broken invariant and not bad
    // input.
    auto key = core::VerifyingKey::from_slice(id.public_key());
    if (!key)
        platform::invariant_broken("already validated public key");
    return *key;
}

platform::addressing::EndpointId endpoint_id_of(const core::VerifyingKey& node_id) {
    auto id = platform::addressing::EndpointId::from_bytes(node_id.as_bytes());
    if (!id)
        platform::invariant_broken("already validated public key");
    return *id;
}

std::unique_ptr<platform::quic::LookupStream>
AddressBookDiscovery::resolve(const platform::addressing::EndpointId& id) {
    return std::make_unique<BookLookupStream>(book_, node_id_of(id));
}

platform::runtime::Task<void> AddressBookDiscovery::publish(platform::quic::OwnAddresses own) {
    // Held until return. The read and the insert are two messages to the book, and two overlapping
    // calls could otherwise both build on the same stored stamp.
    const auto turn = co_await publishing_.acquire();
    const auto& node_id = key_.verifying_key();
    auto record = co_await book_.node_info(node_id);
    if (!record)
        co_return;
    std::optional<addrs::AuthenticatedTransportInfo> existing;
    // Only authenticated information counts as existing. With any other kind, or none, the new
    // information is signed and inserted without a comparison.
    if (*record && (*record)->transports) {
        if (const auto* authenticated =
                std::get_if<addrs::AuthenticatedTransportInfo>(&*(*record)->transports)) {
            existing = *authenticated;
        }
    }
    // Stands as it is when the endpoint has no addresses: an empty list is then published, so that
    // old addresses do not linger.
    addrs::UnsignedTransportInfo fresh{{core::Timestamp::now().micros, 0}, {}};
    if (!own.relay_urls.empty() || !own.ip_addresses.empty() || !own.custom.empty()) {
        fresh = addrs::UnsignedTransportInfo::from_address({platform::addressing::EndpointAddress{
            endpoint_id_of(node_id), std::move(own.relay_urls), std::move(own.ip_addresses),
            std::move(own.custom)}});
    }
    if (existing) {
        fresh.timestamp = core::HybridTimestamp::next(existing->timestamp);
        // After the clock stepped back the next stamp is older: the book would keep the stale
        // addresses. Counting on from the stored stamp keeps the new ones newer.
        if (fresh.timestamp <= existing->timestamp) {
            // With {1000, 3} stored and a new stamp not above it, the result is {1000, 4}.
            fresh.timestamp = {existing->timestamp.micros, existing->timestamp.counter + 1};
        }
        // Only the addresses are compared, since the stamps now always differ. Unchanged addresses
        // are not signed and inserted again.
        if (existing->addresses == fresh.addresses)
            co_return;
    }
    (void)co_await book_.insert_transport_info(node_id, fresh.sign(key_));
}

} // namespace corvane::net
