/*
 * Turns engine errors into the facade's flat error values, a variant plus a text. Most functions
 * pair one fixed variant with the engine's own message unchanged, while sync and stream errors put
 * a prefix before the cause. Processing and decoding failures both go through `stream_error`, so
 * the prefixes sit in one table.
 */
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

PublishError publish_error(const corvane::node::streams::StreamPublishError& error) {
    return {PublishError::Variant::PublishError, error.message()};
}

AckedError acked_error(const corvane::node::streams::AckedStreamError& error) {
    return {AckedError::Variant::AckedError, error.message()};
}

SyncError sync_error(std::string_view cause) {
    return {SyncError::Variant::SyncError, "an error occurred during sync: " + std::string(cause)};
}

StreamError stream_error(StreamError::Variant variant, std::string_view cause) {
    // Indexed by the variant's numeric value, so the order here must follow the declared order of
    // `StreamError::Variant`, or messages get another variant's prefix.
    static constexpr std::array<std::string_view, 4> prefixes = {
        "processing operation failed: ",
        "decoding message payload failed: ",
        "replaying events failed: ",
        "acking event failed: ",
    };
    // `at` checks the index: a variant numbered 4 or more throws `std::out_of_range` instead of
    // reading past the table.
    return {variant,
            std::string(prefixes.at(static_cast<std::size_t>(variant))) + std::string(cause)};
}

StreamError
processing_failed(const std::variant<corvane::stream::IngestError, std::string>& failure) {
    // The text gets two prefixes: the stage's name here, then the variant's in front of it in
    // `stream_error`.
    if (const auto* ingest = std::get_if<corvane::stream::IngestError>(&failure))
        return stream_error(StreamError::Variant::ProcessingFailed,
                            "ingest processor failed with: " + ingest->message());
    return stream_error(StreamError::Variant::ProcessingFailed,
                        "log_prune processor failed with: " + std::get<std::string>(failure));
}

StreamError decode_failed(const platform::cbor::DecodeError& error) {
    return stream_error(StreamError::Variant::DecodeFailed, error.message());
}

} // namespace corvane_ffi
