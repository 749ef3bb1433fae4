/*
 * Runs initial_settings and save_settings against real files in temporary directories, then
 * compares the returned values with the bytes and permission bits on disk. The cases follow a
 * profile's life: made on the first start, read again on the next, completed when fields are
 * missing, and refused when it is damaged. In the refused cases the file must keep its contents,
 * because it may hold the only copy of a key.
 */
#include "quillmesh/palette.hpp"
#include "quillmesh/settings.hpp"
#include "quillmesh/user_name.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace quillmesh;
using test_support::TempDir;

// Reads the file unparsed, so that comparisons cover layout and spacing as well as values.
std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces any earlier content, and closes the file before returning because the stream is a
// temporary.
void write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// The mask keeps the permission, set-id and sticky bits and drops the file type. If stat fails,
// the zeroed struct gives 0, which cannot pass for 0600.
mode_t mode_of(const std::string& path) {
    struct stat status{};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(Settings, AFirstStartMakesAKeyAndIndexesThatTheNextStartReadsBack) {
    TempDir dir;
    const auto first = initial_settings(dir.path());
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->skey.size(), 64u);
    EXPECT_EQ(first->vkey.size(), 64u);
    EXPECT_NE(first->vkey, first->skey);
    EXPECT_GE(first->color_idx, 1);
    // The highest index is allowed, as the tables count from 1.
    EXPECT_LE(first->color_idx, color_count);
    EXPECT_GE(first->emoji_idx, 1);
    EXPECT_LE(first->emoji_idx, emoji_count);
    EXPECT_EQ(first->name, current_user_full_name().value());
    const auto path = settings_path(dir.path());
    EXPECT_EQ(mode_of(path), 0600u);
    // What is returned and what is stored must be the same text, or the next start would act on
    // other values.
    EXPECT_EQ(read(path), settings_json(*first));
    // Only the file itself: no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    const auto second = initial_settings(dir.path());
    ASSERT_TRUE(second);
    // Equality covers the key and the random indexes, so the second start drew nothing anew.
    EXPECT_EQ(*second, *first);
}

TEST(Settings, TheFileIsIndentedWithKeysInOrderAndTheNameComesFromTheUserDatabase) {
    EXPECT_EQ(settings_json({"Ada", 2, 3, "vv", "ss"}), "{\n"
                                                        "    \"name\": \"Ada\",\n"
                                                        "    \"emoji_idx\": 2,\n"
                                                        "    \"color_idx\": 3,\n"
                                                        "    \"vkey\": \"vv\",\n"
                                                        "    \"skey\": \"ss\"\n"
                                                        "}");
    TempDir dir;
    const auto path = settings_path(dir.path());
    // A colour outside the table stays; a missing one is drawn; unknown keys are ignored.
    write(path, R"({"name":"Someone Else","emoji_idx":99,"vkey":"v","skey":"s","extra":[1]})");
    const auto settings = initial_settings(dir.path());
    ASSERT_TRUE(settings) << settings.error().message();
    EXPECT_EQ(settings->name, current_user_full_name().value());
    EXPECT_EQ(settings->emoji_idx, 99);
    EXPECT_GE(settings->color_idx, 1);
    EXPECT_EQ(settings->skey, "s");
    // The completed profile is written back: the drawn colour is now in the file, the name is the
    // user's own, and "extra" is gone.
    EXPECT_EQ(read(path), settings_json(*settings));
}

TEST(Settings, AProfileThatCannotBeReadOrDecodedFailsAndIsLeftAsItWas) {
    // A recognisable key of 64 letters; its first eight are searched for in each error message.
    const std::string secret(64, 'e');
    // The last entry is valid JSON but an array, not an object. The integer in the third exceeds
    // the 64-bit range.
    const std::string damaged[] = {
        R"({"skey":")" + secret,                           // cut short
        R"({"skey":")" + secret + R"(","color_idx":"7"})", // a field of the wrong type
        R"({"color_idx":99999999999999999999})",           // an integer that does not fit
        "[]",
    };
    for (const auto& text : damaged) {
        TempDir dir;
        const auto path = settings_path(dir.path());
        write(path, text);
        const auto settings = initial_settings(dir.path());
        ASSERT_FALSE(settings) << text;
        EXPECT_TRUE(settings.error().is<settings_error::UnmarshalFailed>());
        const auto message = settings.error().message();
        EXPECT_TRUE(message.starts_with("unable to unmarshal fname=" + path + " err=")) << message;
        EXPECT_EQ(message.find(secret.substr(0, 8)), std::string::npos) << message;
        // The damaged text must survive byte for byte.
        EXPECT_EQ(read(path), text);
    }
    // Anything but a missing file is a failure to read, never a reason for a new key.
    TempDir dir;
    // A directory in the file's place exists but cannot be read as a file, which sets this case
    // apart from a missing profile.
    std::filesystem::create_directory(settings_path(dir.path()));
    const auto unreadable = initial_settings(dir.path());
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().is<settings_error::ReadFailed>())
        << unreadable.error().message();
    EXPECT_TRUE(std::filesystem::is_directory(settings_path(dir.path())));
}

TEST(Settings, SavingReplacesTheFileWholeWithModeSixHundred) {
    TempDir dir;
    const auto path = dir.file("settings.json");
    // The old file is readable by all after the chmod below, so the 0600 found later must come
    // from the save and not from what was there.
    write(path, "old");
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(save_settings({"", 1, 2, "v", "s"}, path));
    EXPECT_EQ(read(path), settings_json({"", 1, 2, "v", "s"}));
    EXPECT_EQ(mode_of(path), 0600u);
    // The parent directory is missing and is not created; the save reports an error.
    const auto failed = save_settings({}, dir.file("missing/settings.json"));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message().starts_with("unable to write: "))
        << failed.error().message();
}

} // namespace
