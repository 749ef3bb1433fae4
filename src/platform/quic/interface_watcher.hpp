#pragma once

// Notices interfaces and addresses that come and go, by listening to the kernel's routing
// messages, and reads the addresses a socket bound to a wildcard can be reached at.

#include "platform/addressing/endpoint_address.hpp"

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <functional>
#include <memory>
#include <set>

namespace platform::quic {

class InterfaceWatcher {
public:
    /// Calls `changed` on `context`'s thread after each batch of address or link messages.
    /// Nothing when the kernel refuses the subscription: the addresses then stay as first read.
    static std::unique_ptr<InterfaceWatcher> start(boost::asio::io_context& context,
                                                   std::function<void()> changed);
    ~InterfaceWatcher();

private:
    InterfaceWatcher(boost::asio::io_context& context, int descriptor,
                     std::function<void()> changed);
    void read();

    boost::asio::posix::stream_descriptor socket_;
    std::function<void()> changed_;
    std::array<char, 8192> buffer_{};
};

/// The addresses a socket bound to `bound` is reached at: `bound` itself when it names an
/// address, else every address of that family on an interface that is up. IPv6 link-local
/// addresses need an interface to be dialled and are left out.
std::set<addressing::SocketAddress> reachable_addresses(const addressing::SocketAddress& bound);

} // namespace platform::quic
