#pragma once

// How each engine error becomes a value of a facade error enumeration: the variant chosen for
// its kind, and its display text as the message. For the facade's own sources; a client sees
// only the enumerations.

#include "corvane/ffi/ephemeral_stream_errors.hpp"
#include "corvane/ffi/node_errors.hpp"
#include "corvane/ffi/topic_stream_errors.hpp"
#include "corvane/node/node.hpp"
#include "corvane/node/node_errors.hpp"
#include "corvane/node/streams/acked_stream_error.hpp"
#include "corvane/node/streams/ephemeral_stream.hpp"
#include "corvane/node/streams/stream_publish_error.hpp"
#include "corvane/stream/processors/processed_record.hpp"
#include "platform/cbor/errors.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace corvane_ffi {

/// A store that did not open or a network that did not start.
SpawnError spawn_error(const corvane::node::NodeStartError& error);
/// A running node's network that refused a request, as the address book refusing a record.
NetworkError network_error(const corvane::node::NetworkError& error);
CreateStreamError create_stream_error(const corvane::node::CreateStreamError& error);
/// The overlay that did not take an ephemeral message.
EphemeralPublishError
ephemeral_publish_error(const corvane::node::streams::EphemeralPublishError& error);
/// A publish or prune that failed in the forge, on its way to the stream or to the topic's
/// sessions.
PublishError publish_error(const corvane::node::streams::StreamPublishError& error);
/// An acknowledgement that did not move the cursor, of the client's own asking.
AckedError acked_error(const corvane::node::streams::AckedStreamError& error);
/// A session that ended with `cause`.
SyncError sync_error(std::string_view cause);

/// A stream error of `variant`: the variant's own prefix, then `cause`.
StreamError stream_error(StreamError::Variant variant, std::string_view cause);
/// The pipeline stage that failed an operation, with its error: ingest's, or pruning's text.
StreamError
processing_failed(const std::variant<corvane::stream::IngestError, std::string>& failure);
/// A delivered operation whose body is no message.
StreamError decode_failed(const platform::cbor::DecodeError& error);

} // namespace corvane_ffi
