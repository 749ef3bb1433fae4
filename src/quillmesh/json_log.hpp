#pragma once

#include "platform/base/error.hpp"
#include "platform/base/result.hpp"

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmesh {

enum class LogLevel { debug, error };

/// A record's attributes, in the order they are written. A key may repeat: each is written.
using LogAttributes = std::vector<std::pair<std::string_view, std::string>>;

namespace log_error {
struct OpenFailed {
    static constexpr std::string_view name = "OpenFailed";
    static constexpr std::string_view text = "open {}: {}";
    std::string path;
    std::string reason;
};
} // namespace log_error

class LogError : public platform::ErrorOf<log_error::OpenFailed> {
public:
    using ErrorOf::ErrorOf;
};

/// The program's log: one JSON object a line, with "time", "level" and "msg" first and then the
/// attributes. Any thread; a record is written whole with one write.
class JsonLog {
public:
    /// Opens `path` for appending, creating it as the file-creation mask allows.
    static platform::Result<JsonLog, LogError> open(const std::string& path);
    JsonLog(JsonLog&& other) noexcept;
    JsonLog& operator=(JsonLog&&) = delete;
    ~JsonLog();

    void write(LogLevel level, std::string_view message, const LogAttributes& attributes = {});

private:
    explicit JsonLog(int fd) : fd_(fd) {}

    std::mutex mutex_;
    int fd_ = -1;
};

/// A record as the program writes it where no log is open yet: one line of text.
std::string plain_record(LogLevel level, std::string_view message, const LogAttributes& attributes);

/// `text` as a JSON string, quotes included; ill-formed UTF-8 is replaced, not refused.
std::string json_string(std::string_view text);

} // namespace quillmesh
