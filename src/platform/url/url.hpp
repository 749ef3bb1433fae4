#pragma once

#include "platform/base/result.hpp"
#include "platform/url/host.hpp"
#include "platform/url/parse_error.hpp"
#include "platform/url/url_record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::url {

/// An absolute URL as the URL standard parses it. Immutable; two URLs are equal when their
/// serialisations are.
class Url {
public:
    /// Parses `input`, resolving it against `base` when it is relative. Leading and trailing
    /// spaces and controls, and tabs and newlines anywhere, are ignored as the standard says.
    static Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

    /// Lower case, without the ":".
    const std::string& scheme() const { return record_.scheme; }
    /// Percent-encoded; empty when the URL has none.
    const std::string& username() const { return record_.username; }
    const std::string& password() const { return record_.password; }
    /// None for URLs without an authority, such as "mailto:x" or "foo:/x".
    const std::optional<Host>& host() const { return record_.host; }
    /// None when absent or equal to the scheme's default port.
    std::optional<std::uint16_t> port() const { return record_.port; }
    /// The path as the serialisation writes it: "/"-separated segments, or an opaque path.
    std::string path() const { return serialise_path(record_); }
    bool has_opaque_path() const { return record_.opaque_path.has_value(); }
    /// Without the "?" and "#"; none when absent, which differs from present and empty.
    const std::optional<std::string>& query() const { return record_.query; }
    const std::optional<std::string>& fragment() const { return record_.fragment; }

    /// The URL's serialisation, which parses back to the same URL.
    const std::string& href() const { return href_; }

    bool operator==(const Url& other) const { return href_ == other.href_; }

private:
    explicit Url(UrlRecord record);

    UrlRecord record_;
    std::string href_;
};

} // namespace platform::url
