// The endpoint's relays: the clients of the relay servers of its map, the datagrams they carry,
// and the address probes that tell the endpoint how its sockets look from the relay's side.

#include "platform/quic/endpoint_core.hpp"
#include "platform/quic/endpoint_relay.hpp"
#include "platform/relay/address_probe.hpp"
#include "platform/url/url.hpp"

namespace platform::quic {

namespace {

// An address probe is sent again after this long without an answer, a few times at most:
// it is a single datagram, and the path to the relay may lose it.
constexpr std::chrono::milliseconds address_probe_interval{500};
constexpr int address_probe_tries = 6;

std::string default_port(const url::Url& url) {
    if (url.port())
        return std::to_string(*url.port());
    return url.scheme() == "https" ? "443" : "80";
}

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

std::optional<std::uint32_t> EndpointCore::relay_for(const std::string& url) {
    const auto found = std::ranges::find(relay_map_.urls, url);
    if (found == relay_map_.urls.end())
        return std::nullopt;
    const auto relay = static_cast<std::uint32_t>(found - relay_map_.urls.begin());
    if (!relays_[relay]->client)
        dial_relay(relay);
    if (!relays_[relay]->client)
        return std::nullopt;
    return relay;
}

void EndpointCore::dial_relay(std::uint32_t relay) {
    auto url = url::Url::parse(relay_map_.urls[relay]);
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
        probe_relay_address(relay, address_probe_tries);
}

void EndpointCore::probe_relay_address(std::uint32_t relay, int tries_left) {
    auto url = url::Url::parse(relay_map_.urls[relay]);
    if (!url || !url->host() || tries_left <= 0)
        return;
    auto& state = *relays_[relay];
    auto host = url->host()->text();
    // A bracketed IPv6 host is resolved without its brackets.
    if (host.size() > 2 && host.front() == '[')
        host = host.substr(1, host.size() - 2);
    state.resolver.async_resolve(
        host, default_port(*url), boost::asio::ip::udp::resolver::numeric_service,
        [this, relay, tries_left](const boost::system::error_code& failure,
                                  const boost::asio::ip::udp::resolver::results_type& found) {
            if (failure || found.empty() || relay >= relays_.size())
                return;
            auto& state = *relays_[relay];
            const auto transaction = relay::random_probe_transaction();
            state.probe = transaction;
            for (const auto& entry : found)
                send(DirectCarrier{entry.endpoint()}, relay::address_request(transaction));
            state.probe_timer.expires_after(address_probe_interval);
            state.probe_timer.async_wait(
                [this, relay, tries_left](const boost::system::error_code& waited) {
                    if (!waited && relays_[relay]->probe)
                        probe_relay_address(relay, tries_left - 1);
                });
        });
}

bool EndpointCore::heard_relay_address(const DirectCarrier&, ByteView datagram) {
    if (!relay::is_address_probe_message(datagram))
        return false;
    for (auto& relay : relays_) {
        if (!relay->probe)
            continue;
        const auto seen = relay::read_address_answer(datagram, *relay->probe);
        if (!seen)
            continue;
        relay->probe.reset();
        relay->probe_timer.cancel();
        if (!reflexive_.insert(*seen).second)
            break;
        // Peers that were told our addresses before this one was known hear them again.
        for (const auto& [raw, connection] : connections_) {
            if (!connection->proven_remote())
                continue;
            const auto carrier = connection->current_carrier();
            if (const auto* relayed = std::get_if<RelayedCarrier>(&carrier))
                tell_own_addresses(*relayed);
        }
        break;
    }
    return true;
}

void EndpointCore::send_relayed(const RelayedCarrier& carrier, ByteView datagram) {
    if (carrier.relay < relays_.size() && relays_[carrier.relay]->client)
        relays_[carrier.relay]->client->send(carrier.peer, datagram);
}

} // namespace platform::quic
