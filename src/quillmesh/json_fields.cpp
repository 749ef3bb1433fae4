/*
 * Parses text into a JSON object and copies single fields out of it into typed variables. A caller
 * first gets the object from parse_object, then calls read_field for each key, where the type of
 * the target picks the overload. Each overload looks its key up through present and writes the
 * target only after the value has passed its checks, so a failed read also leaves the old value in
 * place.
 */
#include "quillmesh/json_fields.hpp"

#include <fmt/format.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace quillmesh {
namespace {

using nlohmann::json;

FieldResult mismatch(const json& value, std::string_view key, std::string_view type) {
    return std::unexpected(
        fmt::format("cannot unmarshal {} into field {} of type {}", value.type_name(), key, type));
}

/// The value under `key`, or nothing when it is missing or null.
const json* present(const json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    // The pointer refers into `object`, so it must not outlive it.
    return &*found;
}

} // namespace

platform::Result<json, std::string> parse_object(std::string_view text) {
    json parsed;
    try {
        parsed = json::parse(text);
    } catch (const json::parse_error& error) {
        // The parser's own text quotes what it read last, which may be a key.
        return std::unexpected(fmt::format("invalid JSON at byte {}", error.byte));
    } catch (const json::exception&) {
        // A number beyond every floating-point one.
        return std::unexpected(std::string("number out of range"));
    }
    // Text such as "[1]" parses without an error, so the kind is checked apart; here the failure
    // would name "array".
    if (!parsed.is_object())
        return std::unexpected(
            fmt::format("cannot unmarshal {} into an object", parsed.type_name()));
    return parsed;
}

FieldResult read_field(const json& object, std::string_view key, std::int64_t& into) {
    const json* value = present(object, key);
    if (value == nullptr)
        return {};
    // The parser stores integers without a minus sign as unsigned, and is_number_integer is true
    // for them as well, so this case must come first. Otherwise 9223372036854775808, one past the
    // largest int64, would reach the signed branch and be converted instead of refused.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected(fmt::format("number out of range for field {}", key));
        into = static_cast<std::int64_t>(number);
        return {};
    }
    if (value->is_number_integer()) {
        into = value->get<std::int64_t>();
        return {};
    }
    // A number too large for any integer is read as a floating-point one.
    if (value->is_number_float())
        return std::unexpected(fmt::format("number is no integer in range for field {}", key));
    return mismatch(*value, key, "int64");
}

FieldResult read_field(const json& object, std::string_view key, std::string& into) {
    const json* value = present(object, key);
    if (value == nullptr)
        return {};
    if (!value->is_string())
        return mismatch(*value, key, "string");
    into = value->get<std::string>();
    return {};
}

FieldResult read_field(const json& object, std::string_view key, bool& into) {
    const json* value = present(object, key);
    if (value == nullptr)
        return {};
    if (!value->is_boolean())
        return mismatch(*value, key, "bool");
    into = value->get<bool>();
    return {};
}

} // namespace quillmesh
