/*
 * Turns messages into signed operations appended to the node's own logs, then passes them to a
 * topic stream. Publishing and pruning take the same path, which encodes the message, stores the
 * operation in one transaction, hands it to the stream and waits for an answer. Storing comes
 * first, so what a stream receives is already in the database. The key, store and connection are
 * set at construction, and the const methods only read them.
 */
#include "corvane/node/forge.hpp"

#include "corvane/core/timestamp.hpp"
#include "corvane/core/topic_log.hpp"
#include "platform/cbor/writer.hpp"

namespace corvane::node {
namespace {

using store::StoreResult;

/// The header of the log's next operation after `latest`, not yet signed.
core::Header next_header(const core::VerifyingKey& author,
                         const std::optional<core::Operation>& latest,
                         const std::optional<platform::Bytes>& body,
                         const core::Extensions& extensions) {
    // As they stand, these values describe a log's first operation without a body: sequence number
    // 0, no backlink, payload size 0, no payload hash.
    core::Header header{1, author,       std::nullopt,
                        0, std::nullopt, core::Timestamp::now().micros,
                        0, std::nullopt, extensions};
    if (body) {
        header.payload_size = body->size();
        header.payload_hash = core::Hash::digest(*body);
    }
    // After an operation numbered 4, the new one gets number 5 and the hash of 4 as its backlink.
    // An empty log keeps 0 and none.
    if (latest) {
        header.seq_num = latest->header.seq_num + 1;
        header.backlink = latest->hash;
    }
    return header;
}

} // namespace

platform::Bytes message_body(platform::ByteView message) {
    platform::Bytes body;
    platform::cbor::Writer writer(body);
    writer.write_byte_integers(message);
    return body;
}

core::Extensions topic_extensions(const core::Topic& topic, bool prune) {
    return {prune, core::topic_log_id(topic), 1};
}

Forge::Forge(core::SigningKey key, store::SqliteStore store)
    : key_(std::make_shared<const core::SigningKey>(std::move(key))), store_(std::move(store)) {
    if (auto opened = store_.thread_connection()) {
        connection_ = std::make_shared<store::SqliteStore::ThreadConnection>(*std::move(opened));
    }
}

platform::runtime::Task<StoreResult<core::Operation>>
Forge::create_operation(core::Topic topic, core::LogId log_id, std::optional<platform::Bytes> body,
                        core::Extensions extensions) const {
    // Publishing does not get here with an empty body, since `message_body` yields at least the
    // byte 0x80; a direct caller can.
    if (body && body->empty())
        body.reset();
    auto store = store_; // copies share the store's pool and its one transaction
    // Held by the coroutine itself, because the call below passes the connection as a bare pointer
    // that must stay valid across the wait.
    const auto connection = connection_;
    auto work = [key = key_, topic, log_id, body = std::move(body),
                 extensions](store::Transaction& transaction) -> StoreResult<core::Operation> {
        const auto& author = key->verifying_key();
        auto latest = transaction.latest_operation(author, log_id);
        if (!latest)
            return std::unexpected(latest.error());
        auto header = next_header(author, *latest, body, extensions);
        // Signed once every field is set, and hashed once signed. The braces below evaluate left
        // to right, so the hash is taken before the header is moved from.
        header.sign(*key);
        core::Operation operation{header.compute_hash(), std::move(header), body};
        if (auto added = transaction.add_topic_log(topic, author, log_id); !added)
            return std::unexpected(added.error());
        if (auto inserted = transaction.insert_operation(operation); !inserted)
            return std::unexpected(inserted.error());
        return operation;
    };
    co_return co_await store.transaction_on(connection.get(), std::move(work));
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<platform::Result<core::Hash, streams::StreamPublishError>>
Forge::publish(const streams::TopicStream& stream, platform::Bytes message) const {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_return co_await publish_operation(stream, std::move(message), false);
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<platform::Result<core::Hash, streams::StreamPublishError>>
Forge::prune(const streams::TopicStream& stream, std::optional<platform::Bytes> message) const {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_return co_await publish_operation(stream, std::move(message), true);
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<platform::Result<core::Hash, streams::StreamPublishError>>
Forge::publish_operation(const streams::TopicStream& stream, std::optional<platform::Bytes> message,
                         bool prune) const {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    const auto& topic = stream.topic();
    // An absent message leaves the operation without a body, while an empty one gives it the body
    // 0x80, of size 1.
    std::optional<platform::Bytes> body;
    if (message)
        body = message_body(*message);
    auto operation = co_await create_operation(topic, core::topic_log_id(topic), std::move(body),
                                               topic_extensions(topic, prune));
    if (!operation)
        co_return std::unexpected(streams::stream_publish_error::ForgeFailed{operation.error()});
    const auto hash = operation->hash;
    // Beside the operation goes the message as the client gave it, not its CBOR form. An error
    // here does not take back the stored operation, so publishing again appends another one.
    auto answer = co_await stream.hand_off(*std::move(operation), std::move(message));
    if (!answer)
        co_return std::unexpected(answer.error());
    // Whatever the run task answers, or none if it ends first, the operation is stored.
    (void)co_await answer->receive();
    co_return hash;
}

} // namespace corvane::node
