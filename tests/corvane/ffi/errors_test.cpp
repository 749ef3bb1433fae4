#include "corvane/ffi/errors_engine.hpp"
#include "support/operations.hpp"

#include <gtest/gtest.h>

namespace corvane_ffi {
namespace {

namespace node = corvane::node;
using platform::runtime::CallError;
using platform::runtime::CallMessaging;
using platform::runtime::CallTimedOut;
using platform::runtime::ChannelClosed;
using platform::runtime::actor_cases::ActorRpc;

corvane::stream::ProcessedRecord record_failed_by(corvane::stream::IngestOutcome ingest,
                                                  corvane::stream::PruneOutcome prune) {
    test_support::LogWriter log(corvane::core::SigningKey::new_random(),
                                corvane::core::Topic(corvane::core::random_bytes_32()));
    corvane::stream::ProcessedRecord record(log.next("x"), log.topic());
    record.set_ingest_outcome(std::move(ingest));
    record.set_prune_outcome(std::move(prune));
    return record;
}

TEST(FacadeErrors, EachEngineErrorBecomesItsEnumerationVariantAndText) {
    using corvane::stream::IngestError;
    using corvane::stream::Unprocessed;
    namespace ingest = corvane::stream::ingest_outcome;
    namespace prune = corvane::stream::prune_outcome;
    const auto closed = CallError(CallMessaging{ChannelClosed{}});
    const auto store_gone =
        corvane::store::SqliteError(corvane::store::sqlite_error::TransactionMissing{});
    const auto forged = IngestError(corvane::stream::ingest_error::InvalidOperation{
        corvane::core::operation_error::InvalidSignature{}});

    const std::pair<std::string, std::string> cases[] = {
        {spawn_error(node::node_start_error::Store{store_gone}).display(),
         "SpawnError: Spawn: tried to interact with inexistant transaction"},
        {spawn_error(node::node_start_error::Network{node::network_error::Gossip{
                         node::ActorStartError(ActorRpc{CallError(CallTimedOut{})})}})
             .display(),
         "SpawnError: Spawn: timeout"},
        {network_error(
             node::network_error::AddressBook{corvane::net::AddressBookError(ActorRpc{closed})})
             .display(),
         "NetworkError: Network: Messaging failed because channel is closed"},
        {create_stream_error(node::InternalActor{"no stream exists for the given topic"}).display(),
         "CreateStreamError: CreateStream: error occurred in internal actor: no stream exists "
         "for the given topic"},
        {ephemeral_publish_error(corvane::net::gossip_error::Internal{}).display(),
         "EphemeralPublishError: EphemeralPublish: error in internal gossip actor occurred"},
        {processing_failed(record_failed_by(ingest::Failed{forged}, Unprocessed{})).display(),
         "StreamError: ProcessingFailed: processing operation failed: ingest processor failed "
         "with: signature does not match claimed public key"},
        {processing_failed(
             record_failed_by(ingest::Completed{true}, prune::Failed{"database is locked"}))
             .display(),
         "StreamError: ProcessingFailed: processing operation failed: log_prune processor "
         "failed with: database is locked"},
        {decode_failed(platform::cbor::DecodeError::incomplete()).display(),
         "StreamError: DecodeFailed: decoding message payload failed: an error occurred while "
         "reading bytes: unexpected end of input"},
        {stream_error(StreamError::Variant::ReplayFailed, "a critical error occurred in the "
                                                          "replay task")
             .display(),
         "StreamError: ReplayFailed: replaying events failed: a critical error occurred in the "
         "replay task"},
        {sync_error("connection lost").display(),
         "SyncError: SyncError: an error occurred during sync: connection lost"},
    };
    for (const auto& [shown, expected] : cases)
        EXPECT_EQ(shown, expected);
}

} // namespace
} // namespace corvane_ffi
