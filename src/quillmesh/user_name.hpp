#pragma once

#include "platform/base/result.hpp"

#include <string>

namespace quillmesh {

/// The current user's full name from the user database: the first entry of the account's comment
/// field, empty when it has none. Fails with the reason when the account is not found.
platform::Result<std::string, std::string> current_user_full_name();

} // namespace quillmesh
