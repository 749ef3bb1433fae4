/*
 * Tests the topic handshake at two levels. First the two coroutines run against each other over a
 * pair of in-memory pipes, and the acceptor must come out with the initiator's topic. Then the
 * decision logic is driven alone, without streams: `start()` comes first, each `received()` feeds
 * in one message or the end of the stream, and the returned steps say what to send, await or
 * finish with.
 */
#include "corvane/sync/protocols/topic_handshake.hpp"
#include "corvane/sync/protocols/topic_handshake_side.hpp"
#include "support/byte_pipe.hpp"
#include "support/step_loop.hpp"

#include <gtest/gtest.h>

namespace corvane::sync {
namespace {

using platform::runtime::EventLoop;
using test_support::run_until_idle;
using test_support::Spawned;
namespace message = topic_handshake_message;

const core::Topic topic(platform::ByteArray<32>{0x42});

/// One direction of the handshake stream.
struct Direction {
    // Relies on `pipe` being declared first: members are initialised in declaration order, and the
    // writer and reader are built on its two halves.
    Direction()
        : pipe(test_support::make_byte_pipe(4096)), writer(*pipe.first), reader(*pipe.second) {}
    std::pair<std::unique_ptr<platform::runtime::SendStream>,
              std::unique_ptr<platform::runtime::RecvStream>>
        pipe;
    TopicHandshakeWriter writer;
    TopicHandshakeReader reader;
};

TEST(TopicHandshakeTest, BothSidesAgreeOnTheInitiatorsTopic) {
    EventLoop loop;
    Direction to_acceptor;
    Direction to_initiator;
    // The queues are not read until the handshake is over, so its events have to fit in three
    // places.
    auto [initiator_events, initiator_log] =
        platform::runtime::make_bounded_queue<TopicHandshakeEvent>(3);
    auto [acceptor_events, acceptor_log] =
        platform::runtime::make_bounded_queue<TopicHandshakeEvent>(3);
    // The two directions are crossed: what one side writes to, the other reads from.
    Spawned<platform::Result<void, TopicHandshakeError>> initiated(
        loop,
        TopicHandshake::initiate(topic, to_acceptor.writer, to_initiator.reader, initiator_events));
    Spawned<platform::Result<core::Topic, TopicHandshakeError>> accepted(
        loop, TopicHandshake::accept(to_initiator.writer, to_acceptor.reader, acceptor_events));
    run_until_idle(loop);
    ASSERT_TRUE(initiated.finished() && accepted.finished());
    ASSERT_TRUE(initiated.result());
    ASSERT_TRUE(accepted.result());
    EXPECT_EQ(*accepted.result(), topic);

    Spawned<std::optional<TopicHandshakeEvent>> last(loop, acceptor_log.receive());
    run_until_idle(loop);
    EXPECT_EQ(last.result(), TopicHandshakeEvent{topic_handshake_event::AcceptorStarted{}});
}

TEST(TopicHandshakeSideTest, RefusesMessagesOutOfTurn) {
    auto acceptor = TopicHandshakeSide::acceptor();
    // The steps returned by `start()` are ignored in these tests; what matters is that the side is
    // now waiting for a message.
    acceptor.start();
    auto steps = acceptor.received(TopicHandshakeMessage{message::Done{}});
    ASSERT_EQ(steps.size(), 1u); // nothing is sent
    const auto& finish = std::get<handshake_step::Finish>(steps[0]);
    EXPECT_EQ(finish.outcome.error().debug(), "UnexpectedMessage(Done)");

    auto initiator = TopicHandshakeSide::initiator(topic);
    initiator.start();
    steps = initiator.received(TopicHandshakeMessage{message::Topic{topic}});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(std::get<handshake_step::Finish>(steps[0]).outcome.error().debug(),
              "UnexpectedMessage(Topic(Topic(" + topic.to_hex() + ")))");

    auto closed = TopicHandshakeSide::initiator(topic);
    closed.start();
    steps = closed.received(handshake_received::StreamEnded{});
    EXPECT_EQ(std::get<handshake_step::Finish>(steps[0]).outcome.error().debug(),
              "UnexpectedStreamClosure");
}

TEST(TopicHandshakeSideTest, AcceptorAnswersDoneAndWaitsForTheConfirmation) {
    auto acceptor = TopicHandshakeSide::acceptor();
    acceptor.start();
    auto steps = acceptor.received(TopicHandshakeMessage{message::Topic{topic}});
    // Of the three steps, the last two are checked: the answer `Done`, then a wait. The topic
    // alone does not finish the acceptor, which still waits for a confirmation, so a second
    // `Topic` is refused below.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(std::get<handshake_step::Send>(steps[1]).message,
              TopicHandshakeMessage{message::Done{}});
    EXPECT_TRUE(std::holds_alternative<handshake_step::Receive>(steps[2]));
    steps = acceptor.received(TopicHandshakeMessage{message::Topic{topic}});
    EXPECT_TRUE(std::get<handshake_step::Finish>(steps[0])
                    .outcome.error()
                    .is<topic_handshake_error::UnexpectedMessage>());
}

} // namespace
} // namespace corvane::sync
