/*
 * Turns a database url into the options a connection is opened with. The prefix is cut off, the
 * query's parameters are applied from left to right, and only then is the filename chosen, because
 * a parameter can turn the path into an in-memory database. The first bad parameter ends the parse
 * with a configuration error.
 */
#include "platform/sql/connect_options.hpp"

#include <atomic>
#include <fmt/format.h>
#include <unistd.h>

namespace platform::sql {
namespace {

// Each in-memory database gets a name of its own, so that two stores never share one.
std::string fresh_memory_name() {
    static std::atomic<unsigned long> next{0};
    // The leading slash makes SQLite's memdb share the database between connections of this
    // process that open the same name, so one parsed result can serve several connections.
    return fmt::format("file:/corvane-memory-{}-{}?vfs=memdb", ::getpid(), next++);
}

std::string_view without_prefix(std::string_view url) {
    for (const std::string_view prefix : {"sqlite://", "sqlite:"}) {
        if (url.starts_with(prefix))
            return url.substr(prefix.size());
    }
    return url;
}

Result<void, SqlError> apply_parameter(ConnectOptions& options, std::string_view parameter) {
    const auto equals = parameter.find('=');
    // Without "=", `equals` is npos and the whole parameter becomes the key, so a bare "mode" has
    // an empty value and fails as an unknown mode.
    const auto key = parameter.substr(0, equals);
    const auto value = equals == std::string_view::npos ? "" : parameter.substr(equals + 1);
    if (key != "mode") {
        return std::unexpected(
            sql_error::Configuration{fmt::format("unknown parameter `{}`", key)});
    }
    if (value == "ro") {
        options.read_only = true;
    } else if (value == "rw") {
        options.create_if_missing = false;
    } else if (value == "rwc") {
        options.create_if_missing = true;
    } else if (value == "memory") {
        options.in_memory = true;
    } else {
        return std::unexpected(sql_error::Configuration{fmt::format("unknown mode `{}`", value)});
    }
    return {};
}

} // namespace

Result<ConnectOptions, SqlError> ConnectOptions::parse(std::string_view url) {
    ConnectOptions options;
    std::string_view rest = without_prefix(url);
    const auto question = rest.find('?');
    const std::string_view path = rest.substr(0, question);
    if (question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        while (!query.empty()) {
            const auto ampersand = query.find('&');
            if (auto applied = apply_parameter(options, query.substr(0, ampersand)); !applied) {
                return std::unexpected(applied.error());
            }
            query = ampersand == std::string_view::npos ? "" : query.substr(ampersand + 1);
        }
    }
    if (path == ":memory:")
        options.in_memory = true;
    // Either spelling leads here, and the path given in the url is then dropped.
    if (options.in_memory) {
        options.filename = fresh_memory_name();
    } else if (path.empty()) {
        return std::unexpected(sql_error::Configuration{"the url names no database file"});
    } else {
        options.filename = std::string(path);
    }
    return options;
}

} // namespace platform::sql
