#pragma once

// What the endpoint keeps for each relay of its map, on its I/O thread.

#include "platform/quic/endpoint_core.hpp"
#include "platform/relay/address_probe.hpp"
#include "platform/relay/relay_client.hpp"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <vector>

namespace platform::quic {

struct EndpointCore::Relay {
    explicit Relay(boost::asio::io_context& context) : resolver(context), probe_timer(context) {}

    struct Probe {
        boost::asio::ip::udp::endpoint to;
        relay::ProbeTransaction transaction;
    };

    std::unique_ptr<relay::RelayClient> client; // none until dialled
    boost::asio::ip::udp::resolver resolver;
    boost::asio::steady_timer probe_timer;
    std::vector<Probe> probes; // one for each address of the relay, until it is answered
    /// Our sockets as this relay saw them, one for each address family.
    std::vector<boost::asio::ip::udp::endpoint> seen;
};

} // namespace platform::quic
