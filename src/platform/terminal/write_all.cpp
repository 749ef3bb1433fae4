/*
 * Loops because write may take part of the bytes: a pass drops what was taken, retries on EINTR
 * and gives up on zero or another error.
 */
#include "platform/terminal/write_all.hpp"

#include <cerrno>
#include <unistd.h>

namespace platform::terminal {

void write_all(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace platform::terminal
