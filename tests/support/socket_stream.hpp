#pragma once

#include "platform/runtime/byte_stream.hpp"

#include <memory>
#include <utility>

namespace test_support {

/// Both halves of a stream over one end of an AF_UNIX socket pair.
struct SocketStream {
    std::unique_ptr<platform::runtime::SendStream> send;
    std::unique_ptr<platform::runtime::RecvStream> recv;
};

/// The two ends of a socket pair, each run by its own loop's executor.
std::pair<SocketStream, SocketStream> make_socket_pair(const platform::runtime::Executor& first,
                                                       const platform::runtime::Executor& second);

} // namespace test_support
