// The endpoint's relays: the clients of the relay servers of its map, the datagrams they carry,
// and the address probes that tell the endpoint how its sockets look from the relay's side.

#include "platform/quic/endpoint_core.hpp"
#include "platform/quic/endpoint_relay.hpp"
#include "platform/relay/address_probe.hpp"
#include "platform/url/url.hpp"

#include <algorithm>

namespace platform::quic {

namespace {

// An address probe is sent again after this long without an answer, a few times at most:
// it is a single datagram, and the path to the relay may lose it.
constexpr std::chrono::milliseconds address_probe_interval{500};
constexpr int address_probe_tries = 6;

} // namespace

void EndpointCore::start_relays() {
    for (std::size_t at = 0; at < relay_map_.urls.size(); ++at)
        relays_.push_back(std::make_unique<Relay>(*context_));
    // The home relay is dialled at once: peers reach this endpoint through it.
    if (!relays_.empty())
        dial_relay(0);
}

void EndpointCore::stop_relays() {
    relays_.clear();
}

bool EndpointCore::relay_connected(std::uint32_t relay) const {
    return relay < relays_.size() && relays_[relay]->client && relays_[relay]->client->connected();
}

std::optional<std::uint32_t> EndpointCore::relay_place(std::string_view url) const {
    const auto parsed = url::Url::parse(url);
    if (!parsed)
        return std::nullopt;
    const auto found = std::ranges::find(relay_urls_, std::optional(*parsed));
    if (found == relay_urls_.end())
        return std::nullopt;
    return static_cast<std::uint32_t>(found - relay_urls_.begin());
}

std::optional<std::uint32_t> EndpointCore::relay_for(const std::string& url) {
    const auto relay = relay_place(url);
    if (!relay)
        return std::nullopt;
    if (!relays_[*relay]->client)
        dial_relay(*relay);
    if (!relays_[*relay]->client)
        return std::nullopt;
    return relay;
}

void EndpointCore::dial_relay(std::uint32_t relay) {
    const auto& url = relay_urls_[relay];
    if (!url)
        return;
    relay::RelayClientHandlers handlers{
        [this, relay](const crypto::Ed25519PublicKey& from, ByteView datagram) {
            receive(RelayedCarrier{relay, from}, datagram);
            flush_touched();
        },
        [this, relay](bool connected) { relay_changed(relay, connected); }};
    auto client = relay::RelayClient::start(*context_, *url, key_pair_,
                                            {relay_map_.extra_trust_anchors}, std::move(handlers));
    // A URL the client refuses (no http or https) is never dialled; peers behind it are
    // reached at their direct addresses or not at all.
    if (client)
        relays_[relay]->client = std::move(*client);
}

void EndpointCore::relay_changed(std::uint32_t relay, bool connected) {
    // The home relay is one of the endpoint's own addresses while it is connected.
    if (relay == 0)
        refresh_own_addresses();
    if (connected)
        probe_relay_address(relay);
}

void EndpointCore::probe_relay_address(std::uint32_t relay) {
    auto& state = *relays_[relay];
    state.resolver.async_resolve(
        state.client->host(), std::to_string(state.client->port()),
        boost::asio::ip::udp::resolver::numeric_service,
        [this, relay](const boost::system::error_code& failure,
                      const boost::asio::ip::udp::resolver::results_type& found) {
            if (failure || relay >= relays_.size())
                return;
            // Each address of the relay is asked on its own, so that a relay reached over
            // IPv4 and IPv6 tells how each of our sockets looks.
            auto& state = *relays_[relay];
            state.probes.clear();
            for (const auto& entry : found)
                state.probes.push_back({entry.endpoint(), relay::random_probe_transaction()});
            send_address_probes(relay, address_probe_tries);
        });
}

void EndpointCore::send_address_probes(std::uint32_t relay, int tries_left) {
    auto& state = *relays_[relay];
    if (tries_left <= 0)
        state.probes.clear();
    if (state.probes.empty())
        return;
    for (const auto& probe : state.probes)
        send(DirectCarrier{probe.to}, relay::address_request(probe.transaction));
    state.probe_timer.expires_after(address_probe_interval);
    state.probe_timer.async_wait(
        [this, relay, tries_left](const boost::system::error_code& waited) {
            if (!waited)
                send_address_probes(relay, tries_left - 1);
        });
}

bool EndpointCore::heard_relay_address(ByteView datagram) {
    if (!relay::is_address_probe_message(datagram))
        return false;
    for (auto& relay : relays_) {
        for (auto probe = relay->probes.begin(); probe != relay->probes.end(); ++probe) {
            const auto seen = relay::read_address_answer(datagram, probe->transaction);
            if (!seen)
                continue;
            relay->probes.erase(probe);
            if (relay->probes.empty())
                relay->probe_timer.cancel();
            // What the relay saw before of this family is out of date now.
            auto& known = relay->seen;
            if (std::ranges::find(known, *seen) != known.end())
                return true;
            std::erase_if(known, [&](const auto& address) {
                return address.address().is_v4() == seen->address().is_v4();
            });
            known.push_back(*seen);
            tell_connected_peers_own_addresses();
            return true;
        }
    }
    return true;
}

// Peers that were told our addresses before a new one was known hear them again.
void EndpointCore::tell_connected_peers_own_addresses() {
    for (const auto& [raw, connection] : connections_) {
        if (!connection->proven_remote())
            continue;
        const auto carrier = connection->current_carrier();
        if (const auto* relayed = std::get_if<RelayedCarrier>(&carrier))
            tell_own_addresses(*relayed);
    }
}

void EndpointCore::send_relayed(const RelayedCarrier& carrier, ByteView datagram) {
    if (carrier.relay < relays_.size() && relays_[carrier.relay]->client)
        relays_[carrier.relay]->client->send(carrier.peer, datagram);
}

} // namespace platform::quic
