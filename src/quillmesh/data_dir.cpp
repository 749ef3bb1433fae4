/*
 * Settles where the program keeps its files: a path is made absolute, then created on disk, and
 * file names are joined to it. Failures come back as text with the system's reason.
 */
#include "quillmesh/data_dir.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>

namespace quillmesh {

platform::Result<std::string, std::string> absolute_data_dir(const std::string& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error)
        return std::unexpected(error.message());
    std::string text;
    for (const char c : absolute.string())
        if (c != '/' || text.empty() || text.back() != '/')
            text += c;
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

platform::Result<void, std::string> make_data_dir(const std::string& path) {
    // The search starts at 1 to pass over a leading slash, so "/a/b" makes "/a" and then "/a/b".
    // On the last pass `end` is npos, and substr gives the whole path.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(fmt::format("mkdir {}: {}", prefix, std::strerror(errno)));
        if (end == std::string::npos)
            break;
    }
    // mkdir reports EEXIST for a plain file too, so only this check tells a directory from a file
    // of that name.
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0)
        return std::unexpected(fmt::format("stat {}: {}", path, std::strerror(errno)));
    if (!S_ISDIR(status.st_mode))
        return std::unexpected(fmt::format("mkdir {}: not a directory", path));
    return {};
}

std::string in_data_dir(const std::string& data_dir, const std::string& file) {
    return (std::filesystem::path(data_dir) / file).string();
}

} // namespace quillmesh
