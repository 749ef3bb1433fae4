#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/core/signing_key.hpp"
#include "corvane/node/streams/stream_publish_error.hpp"
#include "corvane/node/streams/topic_stream.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/base/bytes.hpp"
#include "platform/runtime/task.hpp"

#include <memory>
#include <optional>

namespace corvane::node {

/// The body of a client's message: a CBOR array of one unsigned integer per message byte, each
/// in its shortest form, so that 0x01 0xff becomes 0x82 0x01 0x18 0xff and nothing becomes 0x80.
platform::Bytes message_body(platform::ByteView message);

/// The extensions of an operation the node writes to `topic`'s log: the topic's log id, version
/// 1, and the prune flag of a prune.
core::Extensions topic_extensions(const core::Topic& topic, bool prune);

/// The one place where the node creates operations: each author's operations of a topic make one
/// log, each backlinked to the one before and signed with the node's key, and each is stored with
/// the log's topic membership in one transaction.
///
/// The forge keeps nothing between calls: the position in a log is read inside the transaction
/// that writes the next operation, so concurrent calls follow one another in the log.
///
/// The transaction runs on the calling thread, on a connection that copies of the forge share:
/// its few statements and the signature cost less than a hop to the store's pool and back, and
/// the store's transaction permit, held around it, lets only one thread at a time use the
/// connection.
class Forge {
public:
    Forge(core::SigningKey key, store::SqliteStore store);

    /// Makes, signs and stores the next operation of the node's log `log_id` on `topic`, with
    /// `body` as its payload. A body of no bytes is stored as none: a payload hash always comes
    /// with a size above 0, as every reader of a header requires.
    platform::runtime::Task<store::StoreResult<core::Operation>>
    create_operation(core::Topic topic, core::LogId log_id, std::optional<platform::Bytes> body,
                     core::Extensions extensions) const;

    /// Makes the next operation of the node's log on the stream's topic with `message` as its
    /// body, and hands it to the stream's run task and then to the topic's live sessions. Returns
    /// its hash once the run task has processed it; what processing made of it does not change
    /// the result.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    platform::runtime::Task<platform::Result<core::Hash, streams::StreamPublishError>>
    publish(const streams::TopicStream& stream, platform::Bytes message) const;
    /// As `publish`, for an operation that asks to drop the log's earlier operations; the
    /// message may be absent.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    platform::runtime::Task<platform::Result<core::Hash, streams::StreamPublishError>>
    prune(const streams::TopicStream& stream, std::optional<platform::Bytes> message) const;

    const core::SigningKey& signing_key() const { return *key_; }
    /// The key itself, for what signs beside the forge (ephemeral messages).
    const std::shared_ptr<const core::SigningKey>& shared_signing_key() const { return key_; }
    const core::VerifyingKey& author() const { return key_->verifying_key(); }

private:
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    platform::runtime::Task<platform::Result<core::Hash, streams::StreamPublishError>>
    publish_operation(const streams::TopicStream& stream, std::optional<platform::Bytes> message,
                      bool prune) const;

    std::shared_ptr<const core::SigningKey> key_;
    store::SqliteStore store_;
    /// None when it could not be opened: the transactions then run on the store's pool.
    std::shared_ptr<store::SqliteStore::ThreadConnection> connection_;
};

} // namespace corvane::node
