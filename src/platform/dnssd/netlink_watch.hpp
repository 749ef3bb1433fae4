#pragma once

#include "platform/runtime/task.hpp"

#include <memory>
#include <optional>

namespace platform::dnssd {

/// Tells when interfaces or their addresses come and go, from the kernel's routing messages.
/// Used by one task at a time, on the loop of its executor.
class NetlinkWatch {
public:
    /// Nothing when the kernel refuses the routing socket.
    static std::optional<NetlinkWatch> open(const runtime::Executor& executor);

    NetlinkWatch(NetlinkWatch&&) noexcept;
    NetlinkWatch& operator=(NetlinkWatch&&) noexcept;
    ~NetlinkWatch();

    /// Waits until something changed; the messages that said so are read and dropped, since the
    /// caller looks at the interfaces afresh. False once the socket has failed.
    runtime::Task<bool> changed();

private:
    struct Socket;
    explicit NetlinkWatch(std::unique_ptr<Socket> socket);
    std::unique_ptr<Socket> socket_;
};

} // namespace platform::dnssd
