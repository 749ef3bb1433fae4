/*
 * Formats log records and appends them to a file. JsonLog::open hands out a log that owns its
 * descriptor; write builds the whole line first and takes the mutex only to put it out, so records
 * from several threads don't mix. plain_record gives time, level, message and attributes as plain
 * text, without quoting.
 */
#include "quillmesh/json_log.hpp"

#include "platform/terminal/write_all.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace quillmesh {
namespace {

/// The local time of now with milliseconds and the zone's offset, "Z" for UTC.
std::string rfc3339_now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps only the part within the second: 1700000000123 leaves 123, and a 7 is
    // later padded to "007".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    std::array<char, 32> date{};
    std::strftime(date.data(), date.size(), "%Y-%m-%dT%H:%M:%S", &local);
    std::string zone = "Z";
    if (local.tm_gmtoff != 0) {
        // The sign is taken off before dividing, so -12600 seconds gives 3 hours and 30 minutes
        // and prints as "-03:30".
        const long offset = local.tm_gmtoff < 0 ? -local.tm_gmtoff : local.tm_gmtoff;
        zone = fmt::format("{}{:02}:{:02}", local.tm_gmtoff < 0 ? '-' : '+', offset / 3600,
                           offset % 3600 / 60);
    }
    return fmt::format("{}.{:03}{}", date.data(), millis, zone);
}

std::string_view level_name(LogLevel level) {
    return level == LogLevel::debug ? "DEBUG" : "ERROR";
}

} // namespace

std::string json_string(std::string_view text) {
    // An indent of -1 keeps the output on one line, and a newline inside the text comes out
    // escaped, so a record can't run over into a second line.
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

platform::Result<JsonLog, LogError> JsonLog::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(log_error::OpenFailed{path, std::strerror(errno)});
    return JsonLog(fd);
}

// The log moved from keeps -1, which the destructor skips, so the descriptor is closed once. The
// mutex isn't moved: the new log has its own, so a log must be moved before threads share it.
JsonLog::JsonLog(JsonLog&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

JsonLog::~JsonLog() {
    if (fd_ >= 0)
        ::close(fd_);
}

void JsonLog::write(LogLevel level, std::string_view message, const LogAttributes& attributes) {
    // Written by hand rather than as a JSON object, which could not hold a key twice.
    std::string line = fmt::format(R"({{"time":"{}","level":"{}","msg":{})", rfc3339_now(),
                                   level_name(level), json_string(message));
    for (const auto& [key, value] : attributes)
        line += fmt::format(",{}:{}", json_string(key), json_string(value));
    line += "}\n";
    std::lock_guard lock(mutex_);
    platform::terminal::write_all(fd_, line);
}

std::string plain_record(LogLevel level, std::string_view message,
                         const LogAttributes& attributes) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::array<char, 32> date{};
    std::strftime(date.data(), date.size(), "%Y/%m/%d %H:%M:%S", &local);
    std::string line = fmt::format("{} {} {}", date.data(), level_name(level), message);
    for (const auto& [key, value] : attributes)
        line += fmt::format(" {}={}", key, value);
    return line;
}

} // namespace quillmesh
