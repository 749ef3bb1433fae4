#pragma once

#include "corvane/ffi/future.hpp"
#include "corvane/ffi/hash.hpp"
#include "corvane/ffi/identifier.hpp"
#include "corvane/ffi/topic_stream_errors.hpp"
#include "platform/base/bytes.hpp"

#include <memory>
#include <optional>
#include <variant>

namespace corvane_ffi {

/// A topic's operations for one client: its callback receives the stored ones its cursor has not
/// acknowledged, then every new one, the node's own included; through this object the client
/// publishes and acknowledges. Releasing it stops the deliveries: once a call that is running
/// has returned, no further one comes.
class TopicStream : public std::enable_shared_from_this<TopicStream> {
public:
    /// The engine's stream and the stream's delivery behind it; made only by the facade.
    struct Engine;
    explicit TopicStream(std::unique_ptr<Engine> engine);
    ~TopicStream();

    /// Raises the stream's cursor to the stored operation `message_id`; a hash the store does
    /// not hold changes nothing and succeeds. The stream's delivery serves it between two
    /// callbacks, so waiting for it inside one of this stream's callbacks never ends.
    Future<std::monostate, AckedError> ack(const Hash& message_id);
    /// Creates, signs and stores the next operation of this node's log on the topic with the
    /// prune flag, so that processing drops the log's earlier operations; without a message it
    /// has no body. Its hash.
    Future<std::shared_ptr<Hash>, PublishError> prune(std::optional<platform::ByteView> message);
    /// Creates, signs and stores the next operation of this node's log on the topic with
    /// `message` as its payload, hands it to the topic's sync sessions and waits until it is
    /// processed. Its hash.
    Future<std::shared_ptr<Hash>, PublishError> publish(platform::ByteView message);
    std::shared_ptr<Topic> topic() const;

private:
    std::unique_ptr<Engine> engine_;
};

} // namespace corvane_ffi
