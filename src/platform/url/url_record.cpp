/*
 * Writes a URL record as text in the order scheme, authority, path, query, fragment. Credentials
 * and port are written only when there is a host.
 */
#include "platform/url/url_record.hpp"

namespace platform::url {

// An empty segment still writes its slash: no segments give "", one empty segment gives "/", and
// "a" followed by an empty one gives "/a/".
std::string serialise_path(const UrlRecord& record) {
    if (record.opaque_path) {
        return *record.opaque_path;
    }
    std::string out;
    for (const auto& segment : record.path) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string serialise(const UrlRecord& record) {
    std::string out = record.scheme + ':';
    if (record.host) {
        out += "//";
        // A password alone still needs the ':' before it: an empty username with password "x"
        // gives ":x@".
        if (!record.username.empty() || !record.password.empty()) {
            out += record.username;
            if (!record.password.empty()) {
                out += ':' + record.password;
            }
            out += '@';
        }
        out += record.host->text();
        if (record.port) {
            out += ':' + std::to_string(*record.port);
        }
    } else if (!record.opaque_path && record.path.size() > 1 && record.path.front().empty()) {
        // Without this "/." a path starting "//" would read back as a host.
        out += "/.";
    }
    out += serialise_path(record);
    // Tests presence, not emptiness, so an empty query still writes its "?".
    if (record.query) {
        out += '?' + *record.query;
    }
    if (record.fragment) {
        out += '#' + *record.fragment;
    }
    return out;
}

} // namespace platform::url
