#include "corvane/ffi/errors_engine.hpp"
#include "corvane/ffi/stream_event_engine.hpp"
#include "corvane/node/streams/stream_item.hpp"

#include <gtest/gtest.h>

namespace corvane_ffi {
namespace {

namespace node = corvane::node;
using platform::runtime::CallError;
using platform::runtime::CallMessaging;
using platform::runtime::CallTimedOut;
using platform::runtime::ChannelClosed;
using platform::runtime::actor_cases::ActorRpc;

TEST(FacadeErrors, EachEngineErrorBecomesItsEnumerationVariantAndText) {
    using corvane::stream::IngestError;
    const auto closed = CallError(CallMessaging{ChannelClosed{}});
    const auto store_gone =
        corvane::store::SqliteError(corvane::store::sqlite_error::TransactionMissing{});
    namespace engine = corvane::node::streams;
    namespace acked = engine::acked_stream_error;
    using corvane::node::streams::AckedStreamError;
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
        {ephemeral_publish_error(corvane::node::streams::ephemeral_publish_error::Gossip{
                                     corvane::net::gossip_error::Internal{}})
             .display(),
         "EphemeralPublishError: EphemeralPublish: error in internal gossip actor occurred"},
        {processing_failed(forged).display(),
         "StreamError: ProcessingFailed: processing operation failed: ingest processor failed "
         "with: signature does not match claimed public key"},
        {processing_failed(std::string("database is locked")).display(),
         "StreamError: ProcessingFailed: processing operation failed: log_prune processor "
         "failed with: database is locked"},
        {decode_failed(platform::cbor::DecodeError::incomplete()).display(),
         "StreamError: DecodeFailed: decoding message payload failed: an error occurred while "
         "reading bytes: unexpected end of input"},
        {stream_error(StreamError::Variant::ReplayFailed,
                      engine::ReplayError(engine::replay_error::Store{store_gone}).message())
             .display(),
         "StreamError: ReplayFailed: replaying events failed: an error occurred while querying "
         "the store: tried to interact with inexistant transaction"},
        {publish_error(engine::stream_publish_error::ForgeFailed{store_gone}).display(),
         "PublishError: PublishError: an error occurred while creating an operation in the "
         "forge: tried to interact with inexistant transaction"},
        {publish_error(engine::stream_publish_error::PipelineSendFailed{"channel closed"})
             .display(),
         "PublishError: PublishError: could not send to processor pipeline: channel closed"},
        {sync_error("connection lost").display(),
         "SyncError: SyncError: an error occurred during sync: connection lost"},
        {acked_error(acked::DifferentTopic{std::string(64, 'e')}).display(),
         "AckedError: AckedError: can't ack operation which is part of a different topic, "
         "expected: " +
             std::string(64, 'e')},
        {acked_error(acked::CursorNameMismatch{"board", "ab"}).display(),
         "AckedError: AckedError: can't use cursor with different name 'board' for this stream, "
         "expected: ab"},
        {stream_error(StreamError::Variant::AckFailed,
                      AckedStreamError(acked::StoreQuery{store_gone}).message())
             .display(),
         "StreamError: AckFailed: acking event failed: an error occurred while querying the "
         "store: tried to interact with inexistant transaction"},
    };
    for (const auto& [shown, expected] : cases)
        EXPECT_EQ(shown, expected);
}

TEST(FacadeErrors, ASessionThatEndsWellCarriesNoSyncErrorAndOneThatFailsCarriesItsCause) {
    namespace engine = corvane::node::streams;
    const auto peer = corvane::core::SigningKey::new_random().verifying_key();
    engine::stream_event::SyncEnded ended{peer, 7, 1, 2, 3, 4, 5, 6, std::nullopt};
    const auto well = facade_stream_event(ended);
    const auto& well_ended = std::get<StreamEvent::SyncEnded>(well.value);
    EXPECT_FALSE(well_ended.error);
    EXPECT_EQ(well_ended.remote_node_id->to_hex(), peer.to_hex());
    EXPECT_EQ(well_ended.received_bytes_topic_total, 6u);

    ended.error = "peer went away";
    const auto failed = std::get<StreamEvent::SyncEnded>(facade_stream_event(ended).value);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->display(),
              "SyncError: SyncError: an error occurred during sync: peer went away");

    const auto live = facade_source(
        engine::source::SyncSession{peer, 7, 1, 2, 3, 4, 5, 6, engine::SessionPhase::Live});
    EXPECT_EQ(std::get<Source::SyncSession>(live.value).phase, SessionPhase::Live);
    EXPECT_TRUE(std::holds_alternative<Source::LocalStore>(
        facade_source(engine::source::LocalStore{}).value));
    EXPECT_EQ(
        std::get<Source::ExternalStream>(facade_source(engine::source::ExternalStream{9}).value)
            .session_id,
        9u);
}

} // namespace
} // namespace corvane_ffi
