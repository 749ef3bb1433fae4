/*
 * Brings up the node for the board and wraps its two streams for publishing. new_node reads the
 * signing key, builds the node, settles the topic and opens both streams on it, stopping at the
 * first step that fails. The session it returns holds the node, the streams and the topic's hex
 * text. The publishers turn a text into bytes, send it on their stream and block the caller until
 * the outcome is known.
 */
#include "quillmesh/node_setup.hpp"

#include "corvane/ffi/identifier.hpp"
#include "corvane/ffi/signing_key.hpp"
#include "quillmesh/data_dir.hpp"
#include "quillmesh/facade_call.hpp"
#include "quillmesh/node_builder.hpp"

#include <fmt/format.h>

namespace quillmesh {
namespace {

constexpr const char* database_file_name = "quillmesh.db";

platform::Bytes bytes_of(const std::string& text) {
    const auto view = platform::as_bytes(text);
    return {view.begin(), view.end()};
}

} // namespace

std::string database_url_for(const std::string& path) {
    // The store takes a URL and reads "?" in it as the start of its parameters. As an SQLite URI
    // with every byte but the plainest percent-encoded, the path reaches the database whole.
    std::string url = "sqlite:file:";
    for (const char c : path) {
        // isalnum takes only values that fit an unsigned char, or EOF, so a byte above 127 in a
        // signed char must be converted first. The path "/a b?" becomes "sqlite:file:/a%20b%3F".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            url += c;
        else
            url += fmt::format("%{:02X}", byte);
    }
    return url;
}

platform::Result<NodeSession, NodeSetupError>
new_node(const Options& options, const std::string& data_dir, const Settings& settings,
         std::shared_ptr<corvane_ffi::TopicStreamCallback> cells,
         std::shared_ptr<corvane_ffi::EphemeralStreamCallback> presence) {
    auto key = corvane_ffi::SigningKey::from_hex(settings.skey);
    if (!key) {
        // Past its first part the engine's text quotes a character of the key, which stays secret
        // even when damaged.
        auto shown = key.error();
        // Without a ": " in the message, find gives npos and the text stays whole.
        shown.message = shown.message.substr(0, shown.message.find(": "));
        return std::unexpected(node_setup_error::SigningKey{shown.display()});
    }

    std::vector<nodebuilder::Option> node_options = {
        nodebuilder::with_network_id(options.network),
        nodebuilder::with_database_url(database_url_for(in_data_dir(data_dir, database_file_name))),
        nodebuilder::with_signing_key(*key),
        nodebuilder::with_relay_url(options.relay),
    };
    // An empty peer means no bootstrap entry. The board's own relay is named as the peer's relay
    // too.
    if (!options.peer.empty())
        node_options.push_back(nodebuilder::with_bootstrap(options.peer, options.relay));
    auto built = nodebuilder::build(node_options);
    // build can return a running node along with an error, so the error decides here, not the
    // node.
    if (built.error)
        return std::unexpected(node_setup_error::Node{*built.error});

    auto topic = corvane_ffi::Topic::from_hex(options.topic);
    if (!topic)
        return std::unexpected(node_setup_error::Topic{topic.error().display()});
    // The topic from the options is parsed first even when a new one is asked for, so a malformed
    // one fails in both cases.
    if (options.new_topic)
        *topic = corvane_ffi::Topic::random();

    auto cursor_stream = wait_for(built.node->stream_from(
        **topic, corvane_ffi::StreamFrom{corvane_ffi::StreamFrom::Start{}}, std::move(cells)));
    if (!cursor_stream)
        return std::unexpected(node_setup_error::CursorStream{cursor_stream.error()});
    auto presence_stream = wait_for(built.node->ephemeral_stream(**topic, std::move(presence)));
    if (!presence_stream)
        return std::unexpected(node_setup_error::AnnounceStream{presence_stream.error()});
    // The text comes from the topic in use, which after random() differs from the one in the
    // options.
    return NodeSession{std::move(built.node), std::move(*cursor_stream),
                       std::move(*presence_stream), (*topic)->to_hex()};
}

Publish cell_publisher(std::shared_ptr<corvane_ffi::TopicStream> stream) {
    // The closure shares ownership of the stream, so the stream lives at least as long as the
    // publisher.
    return [stream =
                std::move(stream)](const std::string& body) -> platform::Result<void, std::string> {
        auto published = wait_for(stream->publish(bytes_of(body)));
        if (!published)
            return std::unexpected(published.error());
        return {};
    };
}

Publish presence_publisher(std::shared_ptr<corvane_ffi::EphemeralStream> stream) {
    return [stream =
                std::move(stream)](const std::string& body) -> platform::Result<void, std::string> {
        auto published = wait_for(stream->publish(bytes_of(body)));
        if (!published)
            return std::unexpected(published.error());
        return {};
    };
}

} // namespace quillmesh
