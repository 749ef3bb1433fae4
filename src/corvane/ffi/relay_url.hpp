#pragma once

#include "corvane/ffi/core_errors.hpp"
#include "platform/base/result.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace corvane_ffi {

/// The URL of a relay server, parsed as the URL standard says: any absolute URL it accepts.
class RelayUrl {
public:
    static platform::Result<std::shared_ptr<RelayUrl>, RelayUrlParseError>
    from_str(std::string_view value);

    /// The standard's serialisation: the normalised form of what was parsed.
    std::string to_str() const { return text_; }

private:
    explicit RelayUrl(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

} // namespace corvane_ffi
