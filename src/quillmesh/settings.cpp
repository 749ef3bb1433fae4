/*
 * Loads the profile at start, fills in what it lacks and writes it back. initial_settings drives
 * the rest: read_file tells an absent file from an unreadable one, then decode_settings or
 * fresh_settings supplies the values, and save_settings puts them on disk before the caller sees
 * them. The file helpers are plain POSIX calls that report through errno, so each reason has to be
 * built before another call can change it.
 */
#include "quillmesh/settings.hpp"

#include "corvane/ffi/signing_key.hpp"
#include "quillmesh/data_dir.hpp"
#include "quillmesh/json_fields.hpp"
#include "quillmesh/palette.hpp"
#include "quillmesh/random_pick.hpp"
#include "quillmesh/user_name.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmesh {
namespace {

constexpr const char* settings_file_name = "settings.json";
/// Beside the file, so that the rename stays on one file system.
constexpr const char* temporary_suffix = ".tmp-XXXXXX";

// Reads errno, so call it directly after the call that failed.
std::string system_reason(std::string_view call, std::string_view path) {
    return fmt::format("{} {}: {}", call, path, std::strerror(errno));
}

/// The whole file, nothing when it does not exist, or the reason it cannot be read.
platform::Result<std::optional<std::string>, std::string> read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file may count as "no profile". Were a refused permission treated alike,
        // initial_settings would make a new key and replace the existing profile.
        if (errno == ENOENT)
            return std::nullopt;
        return std::unexpected(system_reason("open", path));
    }
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before any data came; trying again loses nothing.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Built before the close, which may set errno anew.
            auto reason = system_reason("read", path);
            ::close(fd);
            return std::unexpected(std::move(reason));
        }
        if (got == 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

platform::Result<Settings, std::string> decode_settings(std::string_view text) {
    auto object = parse_object(text);
    if (!object)
        return std::unexpected(object.error());
    Settings settings;
    for (auto read :
         {read_field(*object, "name", settings.name),
          read_field(*object, "emoji_idx", settings.emoji_idx),
          read_field(*object, "color_idx", settings.color_idx),
          read_field(*object, "vkey", settings.vkey), read_field(*object, "skey", settings.skey)})
        if (!read)
            return std::unexpected(read.error());
    return settings;
}

Settings fresh_settings() {
    // The name and both indexes are left blank for initial_settings to fill. The last two values
    // go in by position, verifying key first; both are strings, so a swap would compile.
    const auto key = corvane_ffi::SigningKey::generate();
    return {"", 0, 0, key->verifying_key()->to_hex(), key->to_hex()};
}

/// Writes all of `text` to `fd`, then syncs it.
bool write_synced(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        // write may take only part: of 300 bytes it may accept 200, and the next round offers the
        // other 100.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    // Without the sync before the rename, a crash could leave the new name on contents that never
    // reached the disk.
    return ::fsync(fd) == 0;
}

// A rename changes the directory, so it is the directory that must be synced for the change to
// last.
bool sync_directory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

std::string settings_path(const std::string& data_dir) {
    return in_data_dir(data_dir, settings_file_name);
}

std::string settings_json(const Settings& settings) {
    nlohmann::ordered_json object;
    object["name"] = settings.name;
    object["emoji_idx"] = settings.emoji_idx;
    object["color_idx"] = settings.color_idx;
    object["vkey"] = settings.vkey;
    object["skey"] = settings.skey;
    // ordered_json keeps the order of insertion, where plain json would sort the keys. `replace`
    // keeps a name that is not valid UTF-8 from throwing.
    return object.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

platform::Result<void, SaveError> save_settings(const Settings& settings, const std::string& path) {
    const std::string text = settings_json(settings);
    // Not const: mkostemp writes the chosen name over the X's, and the rename and unlink below
    // need that name.
    std::string temporary = path + temporary_suffix;
    // mkstemp makes the file with mode 0600 whatever the creation mask.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(settings_error::WriteFailed{system_reason("create", temporary)});
    const bool written = write_synced(fd, text);
    auto reason = written ? std::string() : system_reason("write", temporary);
    // The close runs in either case, as it stands first in the condition, but its error is kept
    // only if the write succeeded, so the earlier cause is the one reported.
    if (::close(fd) != 0 && written)
        reason = system_reason("close", temporary);
    // An empty reason means that all went well so far. After any failure the rename is skipped and
    // the old profile stays untouched.
    if (reason.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
        reason = system_reason("rename", path);
    if (!reason.empty()) {
        ::unlink(temporary.c_str());
        return std::unexpected(settings_error::WriteFailed{std::move(reason)});
    }
    // A bare file name has no parent path; its directory is then the current one.
    const auto directory = std::filesystem::path(path).parent_path().string();
    // The new file is already in place here, so this failure means only that the rename may not
    // outlast a crash.
    if (!sync_directory(directory.empty() ? "." : directory))
        return std::unexpected(settings_error::WriteFailed{system_reason("sync", directory)});
    return {};
}

platform::Result<Settings, SettingsError> initial_settings(const std::string& data_dir) {
    const std::string path = settings_path(data_dir);
    auto text = read_file(path);
    if (!text)
        return std::unexpected(settings_error::ReadFailed{path, text.error()});
    Settings settings;
    // An existing file always goes to the decoder, even when it is empty; a failure there returns
    // before anything is written.
    if (*text) {
        auto decoded = decode_settings(**text);
        if (!decoded)
            return std::unexpected(settings_error::UnmarshalFailed{path, decoded.error()});
        settings = std::move(*decoded);
    } else {
        settings = fresh_settings();
    }
    auto name = current_user_full_name();
    if (!name)
        return std::unexpected(settings_error::UserUnknown{name.error()});
    // Overrides the name read from the file, so an edit made there does not last.
    settings.name = std::move(*name);
    // Drawn from 1 to 46, never 0, and saved below, so the next start finds the choice made and
    // keeps it.
    if (settings.color_idx == 0)
        settings.color_idx = random_key(color_count);
    if (settings.emoji_idx == 0)
        settings.emoji_idx = random_key(emoji_count);
    // Saved on every start, and a failure ends the set-up: a fresh key that was not kept would be
    // a different one next time.
    if (auto saved = save_settings(settings, path); !saved)
        return std::unexpected(settings_error::SaveFailed{path, saved.error().message()});
    return settings;
}

} // namespace quillmesh
