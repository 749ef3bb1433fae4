/*
 * Checks what the framed reader and writer yield for whole, split, broken and oversized input,
 * over in-memory pipes and a socket pair. Nothing runs by itself: a test spawns a coroutine on the
 * event loop, runs the loop and only then looks at the outcome, so a read that still waits for
 * bytes shows up as unfinished instead of blocking the test. Most reader tests feed raw bytes past
 * the writer, which lets them cut an item anywhere, while the socket pair test joins both classes
 * end to end.
 */
#include "corvane/sync/protocols/framed_reader.hpp"
#include "corvane/sync/protocols/framed_writer.hpp"
#include "corvane/sync/protocols/sync_channel.hpp"
#include "support/byte_pipe.hpp"
#include "support/hex_bytes.hpp"
#include "support/socket_stream.hpp"
#include "support/step_loop.hpp"

#include <gtest/gtest.h>

namespace corvane::sync {
namespace {

using platform::Bytes;
using platform::runtime::EventLoop;
using platform::runtime::Task;
using test_support::hex_bytes;
using test_support::run_until_idle;
using test_support::Spawned;
namespace lsm = log_sync_message;
namespace tlm = topic_log_sync_message;

using Next = platform::Result<std::optional<TopicLogSyncMessage>, CborCodecError>;

const TopicLogSyncMessage sync_done = tlm::Sync{lsm::Done{}};

// Looks through three layers: the outer optional is empty while the read still waits, the Result
// may hold an error, and the inner optional is empty at the end of the stream.
bool is_message(const std::optional<Next>& next, const TopicLogSyncMessage& expected) {
    return next && *next && **next && ***next == expected;
}

bool is_end(const std::optional<Next>& next) {
    return next && *next && !**next;
}

Bytes encoded(const TopicLogSyncMessage& message) {
    Bytes out;
    CborFrameCodec<TopicLogSyncMessage>::encode(message, out);
    return out;
}

/// A reader on a pipe whose writing end the test feeds with raw bytes.
struct RawFeed {
    RawFeed() : pipe(test_support::make_byte_pipe(1 << 20)), reader(*pipe.second) {}

    // Running the loop here also carries on a read that the test has already spawned. A failed
    // ASSERT leaves only this function, not the test that called it.
    void feed(const Bytes& bytes) {
        Spawned<bool> wrote(loop, write_all(*pipe.first, bytes));
        run_until_idle(loop);
        ASSERT_TRUE(wrote.finished() && wrote.result());
    }
    void finish() {
        Spawned<bool> finished(loop, finish_stream(*pipe.first));
        run_until_idle(loop);
        ASSERT_TRUE(finished.finished() && finished.result());
    }
    /// The reader's next outcome, if it has one without further bytes.
    std::optional<Next> next() {
        Spawned<Next> next(loop, reader.next());
        run_until_idle(loop);
        if (!next.finished())
            return std::nullopt;
        return next.result();
    }

    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    static Task<bool> write_all(platform::runtime::SendStream& stream, Bytes bytes) {
        // Needs the qualified name, as the member of the same name hides the free function here.
        // The coroutine owns `bytes`, so they last as long as the write.
        co_return (co_await platform::runtime::write_all(stream, bytes)).has_value();
    }
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    static Task<bool> finish_stream(platform::runtime::SendStream& stream) {
        co_return (co_await stream.finish()).has_value();
    }

    EventLoop loop;
    std::pair<std::unique_ptr<platform::runtime::SendStream>,
              std::unique_ptr<platform::runtime::RecvStream>>
        pipe;
    // Built from `*pipe.second`, so it has to stay declared after `pipe`: members are initialized
    // in declaration order.
    TopicLogSyncReader reader;
};

TEST(FramedReaderTest, HandsOutItemsAsTheyComplete) {
    RawFeed feed;
    const Bytes one = encoded(sync_done);
    const Bytes two = encoded(tlm::Close{});
    Bytes both = one;
    both.insert(both.end(), two.begin(), two.end());
    // Both items arrive in one write, so the first read must keep the bytes of the second for the
    // next call.
    feed.feed(both);
    EXPECT_TRUE(is_message(feed.next(), sync_done));
    EXPECT_TRUE(is_message(feed.next(), tlm::Close{}));

    // Now one byte at a time: nothing until the last byte.
    Spawned<Next> pending(feed.loop, feed.reader.next());
    // One read spans the whole loop. `one` has 28 bytes, so the last check inside runs with 27 of
    // them delivered.
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_FALSE(pending.finished());
        feed.feed(Bytes{one[i]});
    }
    ASSERT_TRUE(pending.finished());
    EXPECT_TRUE(is_message(pending.result(), sync_done));
    feed.finish();
    EXPECT_TRUE(is_end(feed.next()));
    EXPECT_TRUE(is_end(feed.next()));
}

TEST(FramedReaderTest, ReportsAStreamThatEndsInsideAnItemThenItsEnd) {
    RawFeed feed;
    const Bytes one = encoded(sync_done);
    // Ten of 28 bytes: the cut falls inside the text "Sync", before its last letter.
    feed.feed(Bytes(one.begin(), one.begin() + 10));
    feed.finish();
    auto failed = feed.next();
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(failed->error().debug(),
              "IO(\"internal i/o stream error bytes remaining on stream\")");
    EXPECT_TRUE(is_end(feed.next()));
}

TEST(FramedReaderTest, EndsAfterAnItemThatIsNoMessage) {
    RawFeed feed;
    // `05` is a complete CBOR integer, so it passes the framing and fails only as a message. The
    // stream is never finished here, so the end reported below follows from the failure itself.
    feed.feed(hex_bytes({"05", "a1 6474797065 65436c6f7365"}));
    auto failed = feed.next();
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(failed->error().debug(),
              "Decode(Semantic(None, \"invalid type: integer `5`, expected map\"))");
    EXPECT_TRUE(is_end(feed.next())); // the valid item behind it is never read
}

TEST(FramedReaderTest, RefusesAHugeItemAsSoonAsItsHeadArrives) {
    RawFeed feed;
    // A map whose value declares a byte string of 4 GiB.
    feed.feed(hex_bytes({"a2 6474797065 644c697665 6576616c7565 82 5b0000000100000000"}));
    // None of the 4 GiB follows and the stream stays open, so the error has to come from the
    // declared length alone.
    auto failed = feed.next();
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(failed->error().debug(),
              fmt::format("TooLarge({})", CborFrameCodec<TopicLogSyncMessage>::max_item_size));
}

TEST(FramedReaderTest, ConvertsStreamFailures) {
    RawFeed feed;
    feed.pipe.first.reset(); // dropped unfinished: a reset
    auto failed = feed.next();
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(failed->error().debug(), "BrokenPipe(\"broken pipe\")");
}

// `Close` is a message the reader itself accepts, so the error comes from the receiving function
// on top of it.
TEST(SyncChannelTest, RefusesLiveAndCloseDuringTheInitialSync) {
    RawFeed feed;
    feed.feed(encoded(tlm::Close{}));
    Spawned<platform::Result<std::optional<LogSyncMessage>, SyncChannelError>> received(
        feed.loop, recv_topic_log_sync_message(feed.reader));
    run_until_idle(feed.loop);
    ASSERT_TRUE(received.finished() && !received.result());
    EXPECT_EQ(received.result().error().debug(),
              "MessageStream(\"non-protocol message received\")");
}

/// Sends `messages`, then closes the writer.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<bool> send_all(TopicLogSyncWriter& writer, std::vector<TopicLogSyncMessage> messages) {
    for (const auto& message : messages) {
        if (!co_await writer.send(message))
            co_return false;
    }
    co_return (co_await writer.close()).has_value();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::vector<TopicLogSyncMessage>> receive_all(TopicLogSyncReader& reader) {
    std::vector<TopicLogSyncMessage> out;
    for (;;) {
        auto next = co_await reader.next();
        // An error ends the list just as the end of the stream does; the caller notices it as
        // missing messages.
        if (!next || !*next)
            co_return out;
        out.push_back(**std::move(next));
    }
}

TEST(FramedWriterTest, CarriesMessagesOverASocketPairAndAPipeThatHoldsLittle) {
    std::vector<TopicLogSyncMessage> messages;
    for (int i = 0; i < 50; ++i) {
        // Each operation has its own fill byte, so a lost, repeated or swapped one changes the
        // list. With at least 1000 bytes each, none fits the 61-byte pipe in one piece.
        messages.push_back(
            tlm::Sync{lsm::Operation{Bytes(700, static_cast<std::uint8_t>(i)), Bytes(300, 1)}});
    }
    messages.push_back(sync_done);

    EventLoop loop;
    auto [one, other] = test_support::make_socket_pair(loop.executor(), loop.executor());
    auto pipe = test_support::make_byte_pipe(61);
    const std::pair<platform::runtime::SendStream*, platform::runtime::RecvStream*> carriers[] = {
        {one.send.get(), other.recv.get()}, {pipe.first.get(), pipe.second.get()}};
    for (const auto& [send, recv] : carriers) {
        TopicLogSyncWriter writer(*send);
        TopicLogSyncReader reader(*recv);
        // Both sides must run together: on the small pipe the sender can't finish until the
        // receiver takes bytes away.
        Spawned<bool> sent(loop, send_all(writer, messages));
        Spawned<std::vector<TopicLogSyncMessage>> received(loop, receive_all(reader));
        // Each turn has to run something; otherwise the test fails instead of spinning forever.
        while (!received.finished())
            ASSERT_GT(loop.run_ready(), 0u);
        run_until_idle(loop);
        ASSERT_TRUE(sent.finished() && sent.result());
        EXPECT_EQ(received.result(), messages);
    }
}

TEST(FramedWriterTest, ReportsAWriteToAPeerThatHasGone) {
    EventLoop loop;
    auto pipe = test_support::make_byte_pipe(64);
    // The 28-byte message would fit into the pipe's 64 bytes, so the error is due to the missing
    // reader and not to a lack of room.
    pipe.second.reset();
    TopicLogSyncWriter writer(*pipe.first);
    Spawned<platform::Result<void, CborCodecError>> sent(loop, writer.send(sync_done));
    run_until_idle(loop);
    ASSERT_TRUE(sent.finished() && !sent.result());
    EXPECT_EQ(sent.result().error().debug(), "BrokenPipe(\"broken pipe\")");
}

} // namespace
} // namespace corvane::sync
