#pragma once

// The participant's profile, kept in "settings.json" in the data directory. It holds the node's
// signing key in the clear, so it is only ever readable by its owner, is replaced whole and never
// half-written, and its key appears in no log and no error text.

#include "platform/base/error.hpp"
#include "platform/base/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmesh {

struct Settings {
    std::string name;
    std::int64_t emoji_idx = 0;
    std::int64_t color_idx = 0;
    std::string vkey;
    std::string skey;

    bool operator==(const Settings&) const = default;
};

namespace settings_error {
struct ReadFailed {
    static constexpr std::string_view name = "ReadFailed";
    static constexpr std::string_view text = "unable to read fname={} err={}";
    std::string path;
    std::string reason;
};
struct UnmarshalFailed {
    static constexpr std::string_view name = "UnmarshalFailed";
    static constexpr std::string_view text = "unable to unmarshal fname={} err={}";
    std::string path;
    std::string reason;
};
struct UserUnknown {
    static constexpr std::string_view name = "UserUnknown";
    static constexpr std::string_view text = "unable to determine current user err={}";
    std::string reason;
};
struct SaveFailed {
    static constexpr std::string_view name = "SaveFailed";
    static constexpr std::string_view text = "unable to save profile fname={} err={}";
    std::string path;
    std::string reason;
};
struct MarshalFailed {
    static constexpr std::string_view name = "MarshalFailed";
    static constexpr std::string_view text = "unable to marshal: {}";
    std::string reason;
};
struct WriteFailed {
    static constexpr std::string_view name = "WriteFailed";
    static constexpr std::string_view text = "unable to write: {}";
    std::string reason;
};
} // namespace settings_error

/// Why the profile could not be loaded or kept.
class SettingsError
    : public platform::ErrorOf<settings_error::ReadFailed, settings_error::UnmarshalFailed,
                               settings_error::UserUnknown, settings_error::SaveFailed> {
public:
    using ErrorOf::ErrorOf;
};

/// Why `save_settings` failed.
class SaveError
    : public platform::ErrorOf<settings_error::MarshalFailed, settings_error::WriteFailed> {
public:
    using ErrorOf::ErrorOf;
};

/// The profile as the file holds it: four-space indent, every key, in the order of `Settings`.
std::string settings_json(const Settings& settings);

/// Replaces the file at `path` by the profile: a new file of mode 0600 beside it, synced, renamed
/// over the old one, and the directory synced, so that a crash leaves the old file or the new one.
platform::Result<void, SaveError> save_settings(const Settings& settings, const std::string& path);

/// The profile of `data_dir`: read back, or made with a fresh key when the file does not exist;
/// the name always from the user database; a colour and an animal drawn for indexes still 0;
/// saved. A file that cannot be read or decoded is left as it is.
platform::Result<Settings, SettingsError> initial_settings(const std::string& data_dir);

/// The profile file's path in `data_dir`.
std::string settings_path(const std::string& data_dir);

} // namespace quillmesh
