#pragma once

#include "platform/runtime/byte_stream.hpp"

#include <cstddef>
#include <memory>
#include <utility>

namespace test_support {

/// Both halves of a one-way stream in memory that holds at most `capacity` bytes in flight, so
/// that a writer waits for its reader as over a real transport. The halves may live on
/// different loops. Dropping the sending half without finishing it resets the stream; dropping
/// the receiving half breaks the pipe for the writer.
std::pair<std::unique_ptr<platform::runtime::SendStream>,
          std::unique_ptr<platform::runtime::RecvStream>>
make_byte_pipe(std::size_t capacity);

} // namespace test_support
