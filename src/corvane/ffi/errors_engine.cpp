#include "corvane/ffi/errors_engine.hpp"

#include <array>
#include <string>

namespace corvane_ffi {

SpawnError spawn_error(const corvane::node::NodeStartError& error) {
    return {SpawnError::Variant::Spawn, error.message()};
}

NetworkError network_error(const corvane::node::NetworkError& error) {
    return {NetworkError::Variant::Network, error.message()};
}

CreateStreamError create_stream_error(const corvane::node::CreateStreamError& error) {
    return {CreateStreamError::Variant::CreateStream, error.message()};
}

EphemeralPublishError
ephemeral_publish_error(const corvane::node::streams::EphemeralPublishError& error) {
    return {EphemeralPublishError::Variant::EphemeralPublish, error.message()};
}

AckedError acked_error(const corvane::node::streams::AckedStreamError& error) {
    return {AckedError::Variant::AckedError, error.message()};
}

SyncError sync_error(std::string_view cause) {
    return {SyncError::Variant::SyncError, "an error occurred during sync: " + std::string(cause)};
}

StreamError stream_error(StreamError::Variant variant, std::string_view cause) {
    static constexpr std::array<std::string_view, 4> prefixes = {
        "processing operation failed: ",
        "decoding message payload failed: ",
        "replaying events failed: ",
        "acking event failed: ",
    };
    return {variant,
            std::string(prefixes.at(static_cast<std::size_t>(variant))) + std::string(cause)};
}

StreamError processing_failed(const corvane::stream::ProcessedRecord& record) {
    using corvane::stream::ingest_outcome::Failed;
    using PruneFailed = corvane::stream::prune_outcome::Failed;
    std::string cause = "no stage of the pipeline failed the operation";
    if (const auto* ingest = std::get_if<Failed>(&record.ingest_outcome()))
        cause = "ingest processor failed with: " + ingest->error.message();
    else if (const auto* prune = std::get_if<PruneFailed>(&record.prune_outcome()))
        cause = "log_prune processor failed with: " + prune->error;
    return stream_error(StreamError::Variant::ProcessingFailed, cause);
}

StreamError decode_failed(const platform::cbor::DecodeError& error) {
    return stream_error(StreamError::Variant::DecodeFailed, error.message());
}

} // namespace corvane_ffi
