/*
 * Uses the kernel's routing messages purely as a wake-up. open() binds a netlink socket to the
 * link and address groups; changed() waits until it is readable and then empties it, so a burst of
 * messages counts as one change.
 */
#include "platform/dnssd/netlink_watch.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::dnssd {

struct NetlinkWatch::Socket {
    explicit Socket(const runtime::Executor& executor, int fd) : descriptor(executor, fd) {}
    boost::asio::posix::stream_descriptor descriptor;
};

NetlinkWatch::NetlinkWatch(std::unique_ptr<Socket> socket) : socket_(std::move(socket)) {}
// Defaulted here because Socket is incomplete in the header, where unique_ptr could not destroy
// it.
NetlinkWatch::NetlinkWatch(NetlinkWatch&&) noexcept = default;
NetlinkWatch& NetlinkWatch::operator=(NetlinkWatch&&) noexcept = default;
NetlinkWatch::~NetlinkWatch() = default;

std::optional<NetlinkWatch> NetlinkWatch::open(const runtime::Executor& executor) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return std::nullopt;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No descriptor owns fd yet, so it is closed by hand.
        close(fd);
        return std::nullopt;
    }
    return NetlinkWatch(std::make_unique<Socket>(executor, fd));
}

runtime::Task<bool> NetlinkWatch::changed() {
    auto [error] =
        co_await socket_->descriptor.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                                                boost::asio::as_tuple(boost::asio::use_awaitable));
    if (error)
        co_return false;
    std::array<char, 8192> buffer;
    for (;;) {
        // A message longer than the buffer is cut short, which does not matter as nothing parses
        // it.
        const auto got =
            recv(socket_->descriptor.native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        // ENOBUFS says messages were lost: a change all the same.
        if (got < 0 && errno != ENOBUFS && errno != EINTR)
            break;
    }
    // errno is still that of the recv that ended the loop: EAGAIN means the socket is drained,
    // another value that it failed.
    co_return errno == EAGAIN || errno == EWOULDBLOCK;
}

} // namespace platform::dnssd
