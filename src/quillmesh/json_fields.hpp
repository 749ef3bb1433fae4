#pragma once

// Reading the fields of a JSON object that came from a file or a peer. Each reader leaves its
// field as it was when the key is missing or null, and fails on a value of another type or an
// integer outside the field's range. Failure texts name the key and the type, never the value,
// which may be a secret.

#include "platform/base/result.hpp"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace quillmesh {

using FieldResult = platform::Result<void, std::string>;

/// The JSON object of `text`; anything else, or text that is no JSON, fails.
platform::Result<nlohmann::json, std::string> parse_object(std::string_view text);

FieldResult read_field(const nlohmann::json& object, std::string_view key, std::int64_t& into);
FieldResult read_field(const nlohmann::json& object, std::string_view key, std::string& into);
FieldResult read_field(const nlohmann::json& object, std::string_view key, bool& into);

} // namespace quillmesh
