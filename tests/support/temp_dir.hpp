/*
 * Ties a directory to the lifetime of one object, which tests ask for paths below it.
 */
#pragma once

#include "platform/base/invariant.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

/// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the X's in place, so the path is taken from the
        // string afterwards.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillmesh-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            platform::invariant_broken("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // With an error code a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace test_support
