#pragma once

// The endpoint as its I/O thread runs it: the UDP sockets, the routing of datagrams to
// connections by connection id, the queue of incoming connections, and the thread itself.

#include "platform/addressing/endpoint_address.hpp"
#include "platform/base/result.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/quic/address_lookup.hpp"
#include "platform/quic/alpn.hpp"
#include "platform/quic/connection_core.hpp"
#include "platform/quic/errors.hpp"
#include "platform/quic/relay_map.hpp"
#include "platform/quic/tls_session.hpp"
#include "platform/quic/transport_config.hpp"
#include "platform/runtime/parking_lot.hpp"
#include "platform/runtime/task_handle.hpp"
#include "platform/url/url.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::quic {

class InterfaceWatcher;

struct EndpointSettings {
    crypto::Ed25519KeyPair key_pair;
    TransportConfig transport;
    std::shared_ptr<AddressLookup> lookup;
    std::optional<addressing::SocketAddress> ipv4_bind;
    std::optional<addressing::SocketAddress> ipv6_bind;
    std::vector<Alpn> alpns;
    RelayMap relays;
};

class EndpointCore : public std::enable_shared_from_this<EndpointCore> {
public:
    static Result<std::shared_ptr<EndpointCore>, BindError> bind(EndpointSettings settings);
    ~EndpointCore();

    boost::asio::io_context& context() { return *context_; }
    const addressing::EndpointId& id() const { return id_; }
    const TlsCredentials& credentials() const { return credentials_; }
    const TransportConfig& transport() const { return transport_; }
    const std::shared_ptr<AddressLookup>& lookup() const { return lookup_; }
    /// The place in the relay map of the relay that `url` names, if the map has it. URLs compare
    /// as parsed values, so a peer's spelling of its relay (without the final slash, with the
    /// host in capitals) names the same relay as ours.
    std::optional<std::uint32_t> relay_place(std::string_view url) const;

    // ---- any thread ----
    void set_alpns(std::vector<Alpn> alpns);
    std::vector<Alpn> alpns() const;
    OwnAddresses own_addresses() const;
    /// Waits for the next incoming connection; nothing once the endpoint is closed.
    runtime::Task<std::shared_ptr<ConnectionCore>> next_incoming();
    /// Closes every connection and stops the I/O thread; the endpoint's last owner calls it.
    void shut_down();

    // ---- I/O thread ----
    Result<std::shared_ptr<ConnectionCore>, ConnectError>
    connect(const addressing::EndpointAddress& address, const std::vector<Alpn>& alpns,
            const TransportConfig& config);
    /// Closes every connection, then answers `done`.
    void close(runtime::OneshotSender<bool> done);
    /// Takes one datagram that `from` carried; the connections it touched answer at the next
    /// `flush_touched`.
    void receive(const Carrier& from, ByteView datagram);
    void flush_touched();
    void send(const Carrier& carrier, ByteView datagram);
    void route(const ConnectionIdBytes& id, const std::shared_ptr<ConnectionCore>& connection);
    void unroute(const ConnectionIdBytes& id);
    void released(ConnectionCore& connection);
    bool closing() const { return closing_; }
    /// Reads the interfaces again and publishes the own addresses when they changed.
    void refresh_own_addresses();
    /// Sends the peer behind `via` the direct addresses this endpoint may be reached at.
    void tell_own_addresses(const RelayedCarrier& via);

    /// How many incoming connections may wait to be accepted; more are dropped unanswered.
    static constexpr std::size_t incoming_queue_bound = 256;

private:
    struct Socket;
    struct Relay;

    explicit EndpointCore(EndpointSettings settings, TlsCredentials credentials);
    Result<void, BindError> open(const addressing::SocketAddress& address);
    void start_receiving(Socket& socket);
    void accept_new(const Carrier& from, ByteView datagram);
    void begin_close();
    void check_closed();
    void publish(OwnAddresses own);
    void receive_probe(const Carrier& from, ByteView datagram);
    std::vector<std::shared_ptr<ConnectionCore>>
    connections_with(const crypto::Ed25519PublicKey& peer);
    std::vector<PathChoice::Address> own_candidates() const;
    // endpoint_relays.cpp
    void start_relays();
    void stop_relays();
    /// The place of `url` in the relay map, dialling it first if nobody has; nothing for a URL
    /// outside the map.
    std::optional<std::uint32_t> relay_for(const std::string& url);
    void dial_relay(std::uint32_t relay);
    bool relay_connected(std::uint32_t relay) const;
    void relay_changed(std::uint32_t relay, bool connected);
    void probe_relay_address(std::uint32_t relay);
    void send_address_probes(std::uint32_t relay, int tries_left);
    bool heard_relay_address(ByteView datagram);
    void tell_connected_peers_own_addresses();
    void send_relayed(const RelayedCarrier& carrier, ByteView datagram);

    addressing::EndpointId id_;
    crypto::Ed25519KeyPair key_pair_; // proves the id to relays
    TlsCredentials credentials_;
    TransportConfig transport_;
    std::shared_ptr<AddressLookup> lookup_;
    RelayMap relay_map_;
    std::vector<std::optional<url::Url>> relay_urls_; // the map's, parsed; none where one is no URL

    std::unique_ptr<boost::asio::io_context> context_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread thread_;

    std::vector<std::unique_ptr<Socket>> sockets_;
    std::unique_ptr<InterfaceWatcher> watcher_;
    std::map<ConnectionIdBytes, std::shared_ptr<ConnectionCore>> routes_;
    std::map<const ConnectionCore*, std::shared_ptr<ConnectionCore>> connections_;
    std::vector<std::shared_ptr<ConnectionCore>> touched_;
    std::vector<runtime::OneshotSender<bool>> close_waiters_;
    std::vector<runtime::TaskHandle> publishing_;
    std::vector<std::unique_ptr<Relay>> relays_; // one a relay of the map, by its place
    bool closing_ = false;                       // I/O thread
    bool stopping_ = false; // I/O thread: the loop ends once every connection has

    mutable std::mutex mutex_;
    std::vector<Alpn> alpns_;                              // guarded
    OwnAddresses own_;                                     // guarded
    std::deque<std::shared_ptr<ConnectionCore>> incoming_; // guarded
    bool accepting_ = true;                                // guarded
    runtime::ParkingLot incoming_waits_;                   // guarded
};

} // namespace platform::quic
