#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/node/streams/acked_stream.hpp"
#include "corvane/node/streams/stream_event.hpp"
#include "corvane/store/errors.hpp"
#include "corvane/stream/processors/processed_record.hpp"
#include "platform/base/bytes.hpp"
#include "platform/base/error.hpp"
#include "platform/cbor/errors.hpp"

#include <memory>
#include <string>
#include <variant>

namespace corvane::node::streams {

namespace replay_error {
struct Store {
    static constexpr std::string_view name = "Store";
    static constexpr std::string_view text = "an error occurred while querying the store: {}";
    store::SqliteError inner;
};
struct DeliveryClosed {
    static constexpr std::string_view name = "DeliveryClosed";
    static constexpr std::string_view text = "a critical error occurred in the replay task";
};
} // namespace replay_error

/// Why a stream's replay of stored operations stopped before its end.
class ReplayError : public platform::ErrorOf<replay_error::Store, replay_error::DeliveryClosed> {
    using ErrorOf::ErrorOf;
};

namespace stream_item {
/// An operation for the client: its record as the pipeline returned it, the handle that
/// acknowledges it, its message, and where it came from.
struct Processed {
    stream::ProcessedRecord record;
    AckedStream acked;
    platform::Bytes message;
    core::Topic topic;
    Source source;
};
/// The pipeline failed the operation: the ingest step's error or the prune step's text.
struct ProcessingFailed {
    stream::ProcessedRecord record;
    std::variant<stream::IngestError, std::string> failure;
};
struct ReplayFailed {
    std::shared_ptr<const ReplayError> error;
};
/// The body is not a message.
struct DecodeFailed {
    stream::ProcessedRecord record;
    platform::cbor::DecodeError error;
};
struct AckFailed {
    stream::ProcessedRecord record;
    std::shared_ptr<const AckedStreamError> error;
};
} // namespace stream_item

/// What a topic stream delivers to its client, in the order it happened.
using StreamItem =
    std::variant<stream_item::Processed, stream_event::SyncStarted, stream_event::SyncEnded,
                 stream_event::ImportStarted, stream_event::ImportEnded,
                 stream_item::ProcessingFailed, stream_event::ReplayStarted,
                 stream_event::ReplayEnded, stream_item::ReplayFailed, stream_item::DecodeFailed,
                 stream_item::AckFailed>;

} // namespace corvane::node::streams
