/*
 * Decides the course of the handshake without touching the stream: `start` is called first, then
 * `received` once per `Receive`, and each list of steps ends in `Receive` or `Finish`. The role
 * and the presence of a topic are the whole state. An acceptor without a topic waits for `Topic`;
 * otherwise the side waits for `Done`.
 */
#include "corvane/sync/protocols/topic_handshake_side.hpp"

namespace corvane::sync {

namespace step = handshake_step;
namespace message = topic_handshake_message;
namespace event = topic_handshake_event;

TopicHandshakeSide TopicHandshakeSide::initiator(core::Topic topic) {
    return TopicHandshakeSide(Role::Initiator, topic);
}

TopicHandshakeSide TopicHandshakeSide::acceptor() {
    return TopicHandshakeSide(Role::Acceptor, {});
}

std::vector<HandshakeStep> TopicHandshakeSide::start() {
    if (role_ == Role::Initiator) {
        return {step::Emit{event::InitiatorStarted{*topic_}}, step::Send{message::Topic{*topic_}},
                step::Receive{}};
    }
    return {step::Emit{event::AcceptorStarted{}}, step::Receive{}};
}

std::optional<TopicHandshakeError>
TopicHandshakeSide::failure_of(const HandshakeReceived& outcome) {
    if (std::holds_alternative<handshake_received::StreamEnded>(outcome)) {
        return topic_handshake_error::UnexpectedStreamClosure{};
    }
    if (const auto* failed = std::get_if<handshake_received::Failed>(&outcome)) {
        return topic_handshake_error::MessageStream{failed->reason};
    }
    return std::nullopt;
}

std::vector<HandshakeStep> TopicHandshakeSide::received(HandshakeReceived outcome) {
    if (auto failure = failure_of(outcome))
        return {step::Finish{std::unexpected(*failure)}};
    // `failure_of` has ruled out the other two cases, so this `get` cannot throw.
    const auto& got = std::get<TopicHandshakeMessage>(outcome);
    const auto* named = std::get_if<message::Topic>(&got);
    const bool awaits_topic = role_ == Role::Acceptor && !topic_;
    // Fails an acceptor whose first message is `Done`, an initiator that gets `Topic`, and an
    // acceptor that gets a second `Topic`.
    if (awaits_topic != (named != nullptr)) {
        return {step::Finish{std::unexpected(topic_handshake_error::UnexpectedMessage{got})}};
    }
    if (awaits_topic) {
        topic_ = named->topic;
        return {step::Emit{event::TopicReceived{*topic_}}, step::Send{message::Done{}},
                step::Receive{}};
    }
    std::vector<HandshakeStep> steps;
    // The acceptor sent its `Done` on receiving the topic, so only the initiator still owes one.
    if (role_ == Role::Initiator)
        steps.emplace_back(step::Send{message::Done{}});
    steps.emplace_back(step::Emit{event::Finished{*topic_}});
    steps.emplace_back(step::Flush{});
    steps.emplace_back(step::Finish{*topic_});
    return steps;
}

} // namespace corvane::sync
