#pragma once

#include "platform/url/host.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::url {

/// A URL as the standard's parser builds it, before it is written out.
struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<Host> host;
    std::optional<std::uint16_t> port;
    /// Set for URLs such as "mailto:x" whose path is one text, not a list of segments.
    std::optional<std::string> opaque_path;
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

/// The standard's URL serialiser.
std::string serialise(const UrlRecord& record);

/// The path part of the serialisation.
std::string serialise_path(const UrlRecord& record);

} // namespace platform::url
