#pragma once

// Starting the node from the command line and the profile, and joining the topic with a stream
// of drawn cells and a stream of presence.

#include "corvane/ffi/callbacks.hpp"
#include "corvane/ffi/ephemeral_stream.hpp"
#include "corvane/ffi/node.hpp"
#include "corvane/ffi/topic_stream.hpp"
#include "platform/base/error.hpp"
#include "platform/base/result.hpp"
#include "quillmesh/board.hpp"
#include "quillmesh/options.hpp"
#include "quillmesh/settings.hpp"

#include <memory>
#include <string>

namespace quillmesh {

namespace node_setup_error {
struct SigningKey {
    static constexpr std::string_view name = "SigningKey";
    static constexpr std::string_view text = "unable to restore signing key err={}";
    std::string reason;
};
struct Node {
    static constexpr std::string_view name = "Node";
    static constexpr std::string_view text = "unable to create node err={}";
    std::string reason;
};
struct Topic {
    static constexpr std::string_view name = "Topic";
    static constexpr std::string_view text = "unable to create topic err={}";
    std::string reason;
};
struct CursorStream {
    static constexpr std::string_view name = "CursorStream";
    static constexpr std::string_view text = "unable to create cursor stream err={}";
    std::string reason;
};
struct AnnounceStream {
    static constexpr std::string_view name = "AnnounceStream";
    static constexpr std::string_view text = "unable to create announce stream err={}";
    std::string reason;
};
} // namespace node_setup_error

class NodeSetupError
    : public platform::ErrorOf<node_setup_error::SigningKey, node_setup_error::Node,
                               node_setup_error::Topic, node_setup_error::CursorStream,
                               node_setup_error::AnnounceStream> {
public:
    using ErrorOf::ErrorOf;
};

/// The running node and the topic it joined; held for the rest of the process.
struct NodeSession {
    std::shared_ptr<corvane_ffi::Node> node;
    std::shared_ptr<corvane_ffi::TopicStream> cursor_stream;
    std::shared_ptr<corvane_ffi::EphemeralStream> presence_stream;
    /// The topic in hex.
    std::string topic;
};

/// Starts the node in `data_dir` and opens the topic's streams: the cells from the topic's start,
/// so that every stored cell is drawn again, and presence.
platform::Result<NodeSession, NodeSetupError>
new_node(const Options& options, const std::string& data_dir, const Settings& settings,
         std::shared_ptr<corvane_ffi::TopicStreamCallback> cells,
         std::shared_ptr<corvane_ffi::EphemeralStreamCallback> presence);

/// The store's address for the database file at `path`: always read as that file's name, also
/// when the path holds "?" or "#" or begins with "sqlite:".
std::string database_url_for(const std::string& path);

/// Publishing through the streams, for the board.
Publish cell_publisher(std::shared_ptr<corvane_ffi::TopicStream> stream);
Publish presence_publisher(std::shared_ptr<corvane_ffi::EphemeralStream> stream);

} // namespace quillmesh
