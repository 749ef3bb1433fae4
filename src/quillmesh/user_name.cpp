/*
 * Reads the account entry of the process's real user id and returns its comment field up to the
 * first comma.
 */
#include "quillmesh/user_name.hpp"

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quillmesh {

platform::Result<std::string, std::string> current_user_full_name() {
    const uid_t uid = ::getuid();
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(4096);
    int status = 0;
    // ERANGE means the entry did not fit: the buffer doubles from 4096 bytes up to 1 MiB, and then
    // the error is returned.
    while ((status = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1U << 20))
        buffer.resize(buffer.size() * 2);
    if (status != 0)
        return std::unexpected(std::string(std::strerror(status)));
    // A status of 0 with no entry is how getpwuid_r reports an id that the database does not hold.
    if (found == nullptr)
        return std::unexpected("unknown userid " + std::to_string(uid));
    const std::string comment = entry.pw_gecos == nullptr ? "" : entry.pw_gecos;
    return comment.substr(0, comment.find(','));
}

} // namespace quillmesh
