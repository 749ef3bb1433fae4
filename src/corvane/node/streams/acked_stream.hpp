#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/node/streams/acked_stream_error.hpp"
#include "corvane/node/streams/replay_plan.hpp"
#include "corvane/node/streams/stream_from.hpp"
#include "corvane/store/cursor.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "corvane/stream/processors/processed_record.hpp"
#include "platform/runtime/semaphore.hpp"
#include "platform/runtime/task.hpp"

#include <memory>
#include <string>
#include <vector>

namespace corvane::node::streams {

/// The acknowledging side of one opened topic stream: it chooses the stream's cursor when the
/// stream opens and raises it as operations are acknowledged. Copies share the stream lock, so
/// that the run task, the client and the items it was handed acknowledge one after another.
///
/// Every acknowledgement reads, raises and writes the cursor inside one store transaction. The
/// store's one transaction permit then orders it with every acknowledgement of the same name,
/// from whichever opening of the topic: a position written is never overwritten by a lower one
/// read before it.
///
/// The transactions run on the calling thread, on a connection that copies share: an automatic
/// acknowledgement comes before each delivery, and its two statements cost less than a hop to
/// the store's pool and back. The permit, held around each, lets one thread at a time use it.
class AckedStream {
public:
    AckedStream(core::Topic topic, store::SqliteStore store);

    /// The topic's 64 lowercase hex digits: the name its cursor is stored under.
    const std::string& name() const { return name_; }
    const core::Topic& topic() const { return topic_; }

    /// Raises the cursor's position of the operation's log to its sequence number. An operation
    /// of another topic's log is refused before anything is read.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    platform::runtime::Task<platform::Result<void, AckedStreamError>>
    ack(const core::Operation& operation) const;
    /// As `ack`, for the operation of a record the pipeline returned.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    platform::runtime::Task<platform::Result<void, AckedStreamError>>
    ack(const stream::ProcessedRecord& record) const;
    /// As `ack` for each of `operations` in turn, with one store transaction for all of them:
    /// the cursor ends as the acknowledgements one by one would leave it, and each operation
    /// gets its own result, in order.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    platform::runtime::Task<std::vector<platform::Result<void, AckedStreamError>>>
    ack_all(const std::vector<const core::Operation*>& operations) const;

    /// Chooses the cursor that `from` names (writing it for `Start` and `Cursor`) and plans what
    /// of the topic's stored logs it has not acknowledged.
    platform::runtime::Task<platform::Result<ReplayPlan, AckedStreamError>>
    prepare(StreamFrom from) const;

    /// The stored cursor, or an empty one of the stream's name.
    platform::runtime::Task<platform::Result<store::Cursor, AckedStreamError>> load_cursor() const;
    /// Stores `cursor` as the stream's cursor; one of another name is refused.
    platform::runtime::Task<platform::Result<store::Cursor, AckedStreamError>>
    save_cursor(store::Cursor cursor) const;

private:
    platform::runtime::Task<platform::Result<store::Cursor, AckedStreamError>>
    choose_cursor(StreamFrom from) const;

    std::string name_;
    store::SqliteStore store_;
    /// None when it could not be opened: the transactions then run on the store's pool.
    std::shared_ptr<store::SqliteStore::ThreadConnection> connection_;
    platform::runtime::Semaphore lock_{1};
    core::Topic topic_;
};

} // namespace corvane::node::streams
