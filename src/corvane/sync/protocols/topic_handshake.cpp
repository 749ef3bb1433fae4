/*
 * Carries out the steps that `TopicHandshakeSide` decides on, using the stream and the event
 * queue. `run` takes the starting steps in order, and at a `Receive` reads one message and hands
 * the outcome back for the next list, until a step fails or a `Finish` gives the result. Both
 * entry points share that loop; the initiator's drops the topic from the outcome, since its caller
 * named it.
 */
#include "corvane/sync/protocols/topic_handshake.hpp"

#include "corvane/sync/protocols/topic_handshake_side.hpp"

namespace corvane::sync {
namespace {

using platform::Result;
using platform::runtime::Task;

// Holds references only, so the writer, reader and event sender must outlive the run.
struct Stream {
    TopicHandshakeWriter& writer;
    TopicHandshakeReader& reader;
    const TopicHandshakeEvents& events;
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<HandshakeReceived> receive(TopicHandshakeReader& reader) {
    auto next = co_await reader.next();
    // A failed read and the end of the stream are returned as plain values, so that the side
    // decides what they mean for the handshake.
    if (!next)
        co_return handshake_received::Failed{next.error().debug()};
    if (!*next)
        co_return handshake_received::StreamEnded{};
    co_return std::move(**next);
}

/// Takes one step; a failure, or the handshake's outcome, ends the run.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::optional<Result<core::Topic, TopicHandshakeError>>> take(HandshakeStep step,
                                                                   Stream& stream) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    using Outcome = std::optional<Result<core::Topic, TopicHandshakeError>>;
    // An empty optional lets the run go on; a filled one ends it, with the topic or an error
    // inside.
    auto fail = [](TopicHandshakeError error) -> Outcome { return std::unexpected(error); };
    if (auto* emit = std::get_if<handshake_step::Emit>(&step)) {
        // An acceptor emits at most three events (started, topic received, finished), an initiator
        // two.
        auto sent = co_await stream.events.send(std::move(emit->event));
        if (!sent)
            co_return fail(topic_handshake_error::MpscSend{});
    } else if (auto* send = std::get_if<handshake_step::Send>(&step)) {
        auto sent = co_await stream.writer.send(send->message);
        if (!sent)
            co_return fail(topic_handshake_error::MessageSink{sent.error().debug()});
    } else if (std::holds_alternative<handshake_step::Flush>(step)) {
        auto flushed = co_await stream.writer.flush();
        if (!flushed)
            co_return fail(topic_handshake_error::MessageSink{flushed.error().debug()});
    } else if (auto* finish = std::get_if<handshake_step::Finish>(&step)) {
        co_return std::move(finish->outcome);
    }
    // A `Receive` would also end up here without doing anything; `run` handles it before calling.
    co_return std::nullopt;
}

Task<Result<core::Topic, TopicHandshakeError>> run(TopicHandshakeSide side, Stream stream) {
    std::vector<HandshakeStep> steps = side.start();
    for (;;) {
        bool receive_next = false;
        for (auto& step : steps) {
            // `Receive` has to be the last step of its list: the break skips whatever follows, and
            // the next list replaces this one.
            if (std::holds_alternative<handshake_step::Receive>(step)) {
                receive_next = true;
                break;
            }
            if (auto outcome = co_await take(std::move(step), stream))
                co_return *std::move(outcome);
        }
        // A list without `Receive` must have ended the run through `Finish`; otherwise there is
        // nothing left to wait for.
        if (!receive_next)
            platform::invariant_broken("a handshake step list ends without outcome");
        steps = side.received(co_await receive(stream.reader));
    }
}

} // namespace

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Result<void, TopicHandshakeError>>
TopicHandshake::initiate(core::Topic topic, TopicHandshakeWriter& writer,
                         TopicHandshakeReader& reader, const TopicHandshakeEvents& events) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto outcome =
        co_await run(TopicHandshakeSide::initiator(topic), Stream{writer, reader, events});
    if (!outcome)
        co_return std::unexpected(outcome.error());
    co_return Result<void, TopicHandshakeError>{};
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Result<core::Topic, TopicHandshakeError>>
TopicHandshake::accept(TopicHandshakeWriter& writer, TopicHandshakeReader& reader,
                       const TopicHandshakeEvents& events) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_return co_await run(TopicHandshakeSide::acceptor(), Stream{writer, reader, events});
}

} // namespace corvane::sync
