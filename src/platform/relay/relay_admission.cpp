/*
 * Keeps the books on relay connections. accept() gives a connection an id and a handshake place,
 * admit() turns that place into a client's once a key is proved, may_send() charges the client's
 * token bucket, and end() gives back what the id still holds. An id is in the handshake map or the
 * client map, never in both, and the per-address counts change together with those maps.
 */
#include "platform/relay/relay_admission.hpp"

#include <fmt/format.h>

namespace platform::relay {
namespace {

/// Counts one more for `from`.
void add(std::map<ClientAddress, std::size_t>& counts, const ClientAddress& from) {
    ++counts[from];
}

/// Counts one less for `from`, forgetting addresses that hold nothing.
void remove(std::map<ClientAddress, std::size_t>& counts, const ClientAddress& from) {
    const auto count = counts.find(from);
    // Erasing zero counts keeps the map no larger than the number of connections it counts;
    // count_of() reads a missing address as 0.
    if (count != counts.end() && --count->second == 0)
        counts.erase(count);
}

std::size_t count_of(const std::map<ClientAddress, std::size_t>& counts,
                     const ClientAddress& from) {
    const auto count = counts.find(from);
    return count == counts.end() ? 0 : count->second;
}

} // namespace

std::string describe(Refusal refusal, const RelayLimits& limits) {
    switch (refusal) {
    case Refusal::Handshakes:
        return fmt::format("{} connections are in their handshake", limits.handshakes);
    case Refusal::AddressHandshakes:
        return fmt::format("{} connections from its address are in their handshake",
                           limits.handshakes_per_address);
    case Refusal::Clients:
        return fmt::format("{} clients are connected", limits.clients);
    case Refusal::AddressClients:
        return fmt::format("{} clients from its address are connected", limits.clients_per_address);
    }
    return "refused";
}

Result<ConnectionId, Refusal> RelayAdmission::accept(const ClientAddress& from) {
    // The total is checked before the address's share, so a full server answers Handshakes whoever
    // asks. A refused connection gets no id and changes no count.
    if (handshakes_.size() >= limits_.handshakes)
        return std::unexpected(Refusal::Handshakes);
    if (count_of(handshakes_from_, from) >= limits_.handshakes_per_address)
        return std::unexpected(Refusal::AddressHandshakes);
    const ConnectionId id{++last_id_};
    handshakes_.emplace(id, from);
    add(handshakes_from_, from);
    return id;
}

Result<RelayAdmission::Admitted, Refusal> RelayAdmission::admit(ConnectionId id, const Key& key,
                                                                Clock::time_point now) {
    const auto handshake = handshakes_.find(id);
    if (handshake == handshakes_.end())
        return std::unexpected(Refusal::Handshakes); // ended already: nothing to admit
    // Copied, because end() erases the entry `handshake` points to. The handshake place is given
    // back before the client limits are checked, so a connection refused below holds nothing any
    // more.
    const ClientAddress from = handshake->second;
    end(id);
    // A replacement takes the older connection's place: overall, and at its address when it
    // comes from the same one.
    const auto held = holders_.find(key);
    const auto older = held == holders_.end() ? clients_.end() : clients_.find(held->second);
    if (older == clients_.end() && clients_.size() >= limits_.clients)
        return std::unexpected(Refusal::Clients);
    // With a limit of 2 clients per address and both places taken, a newcomer from that address
    // passes if it proves the key of one of the two. If the key is held from another address, the
    // newcomer is refused and the older client stays.
    const bool same_address = older != clients_.end() && older->second.from == from;
    if (!same_address && count_of(clients_from_, from) >= limits_.clients_per_address)
        return std::unexpected(Refusal::AddressClients);
    Admitted admitted;
    if (older != clients_.end()) {
        // Read before forget_client(), which invalidates `older`. A later end() with the replaced
        // id finds nothing and leaves the newer client alone.
        admitted.replaced = older->first;
        forget_client(older);
    }
    clients_.emplace(id,
                     Client{from, key, TokenBucket(limits_.send_rate, limits_.send_burst, now)});
    holders_[key] = id;
    add(clients_from_, from);
    return admitted;
}

void RelayAdmission::end(ConnectionId id) {
    if (const auto handshake = handshakes_.find(id); handshake != handshakes_.end()) {
        remove(handshakes_from_, handshake->second);
        handshakes_.erase(handshake);
        return;
    }
    if (const auto client = clients_.find(id); client != clients_.end())
        forget_client(client);
}

void RelayAdmission::forget_client(std::map<ConnectionId, Client>::iterator client) {
    if (const auto held = holders_.find(client->second.key);
        held != holders_.end() && held->second == client->first)
        holders_.erase(held);
    remove(clients_from_, client->second.from);
    clients_.erase(client);
}

RelayAdmission::Send RelayAdmission::may_send(ConnectionId id, std::size_t bytes,
                                              Clock::time_point now) {
    const auto client = clients_.find(id);
    if (client == clients_.end())
        return Send::OverRate; // replaced or gone: it relays nothing more
    if (client->second.allowance.take(bytes, now))
        return Send::Relay;
    // The flag stays set as long as the client does: its first refusal gives FirstOverRate and
    // each later one OverRate, even when sends were relayed in between.
    return std::exchange(client->second.told_over_rate, true) ? Send::OverRate
                                                              : Send::FirstOverRate;
}

std::optional<ConnectionId> RelayAdmission::holder(const Key& key) const {
    const auto held = holders_.find(key);
    if (held == holders_.end())
        return std::nullopt;
    return held->second;
}

} // namespace platform::relay
