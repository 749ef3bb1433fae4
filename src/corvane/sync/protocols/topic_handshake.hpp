#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/sync/protocols/framed_reader.hpp"
#include "corvane/sync/protocols/framed_writer.hpp"
#include "corvane/sync/protocols/topic_handshake_error.hpp"
#include "corvane/sync/protocols/topic_handshake_event.hpp"
#include "corvane/sync/protocols/topic_handshake_message.hpp"
#include "platform/runtime/bounded_queue.hpp"

namespace corvane::sync {

using TopicHandshakeReader = FramedReader<TopicHandshakeMessage>;
using TopicHandshakeWriter = FramedWriter<TopicHandshakeMessage>;
using TopicHandshakeEvents = platform::runtime::QueueSender<TopicHandshakeEvent>;

/// Runs one side of the topic handshake over the framed halves of one stream, reporting its
/// progress on `events`, which must hold three events if its reader lags. It sets no time limit:
/// it waits as long as the stream stays open.
struct TopicHandshake {
    static platform::runtime::Task<platform::Result<void, TopicHandshakeError>>
    initiate(core::Topic topic, TopicHandshakeWriter& writer, TopicHandshakeReader& reader,
             const TopicHandshakeEvents& events);

    /// The topic the initiator named.
    static platform::runtime::Task<platform::Result<core::Topic, TopicHandshakeError>>
    accept(TopicHandshakeWriter& writer, TopicHandshakeReader& reader,
           const TopicHandshakeEvents& events);
};

} // namespace corvane::sync
