#pragma once

#include "platform/base/result.hpp"

#include <string>

namespace quillmesh {

/// `path` made absolute against the working directory, with repeated slashes collapsed.
platform::Result<std::string, std::string> absolute_data_dir(const std::string& path);

/// Makes `path` and any missing parent with access for the owner only; a directory already there
/// is fine, whatever its mode.
platform::Result<void, std::string> make_data_dir(const std::string& path);

/// The name of `file` in the data directory.
std::string in_data_dir(const std::string& data_dir, const std::string& file);

} // namespace quillmesh
