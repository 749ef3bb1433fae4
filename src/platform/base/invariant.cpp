/*
 * Prints the message to standard error, then aborts the process.
 */
#include "platform/base/invariant.hpp"

#include <cstdio>
#include <cstdlib>

namespace platform {

void invariant_broken(std::string_view message) {
    // The precision bounds the output, as a `string_view` need not end in a zero byte.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace platform
