#pragma once

#include <boost/asio/ip/udp.hpp>

namespace platform::quic {

/// What actually carries a connection's datagrams. The transport never sees it: it is shown one
/// made-up path per connection, and the endpoint sends each datagram over the carrier underneath,
/// which is where relayed and hole-punched paths will be chosen.
struct Carrier {
    boost::asio::ip::udp::endpoint remote;
};

} // namespace platform::quic
