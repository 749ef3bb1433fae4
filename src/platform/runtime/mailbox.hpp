#pragma once

// A reference to an actor known by its messages alone. A child reports to its parent through
// one, so that the parent's header can name the child's type without the child naming the
// parent's.

#include "platform/runtime/actor.hpp"

#include <concepts>
#include <functional>
#include <optional>
#include <utility>

namespace platform::runtime {

template <typename M> class Mailbox {
public:
    template <Actor A>
        requires std::same_as<typename A::Message, M>
    explicit Mailbox(ActorRef<A> actor)
        : id_(actor.id()),
          send_([actor = std::move(actor)](M message) { return actor.send(std::move(message)); }) {}

    ActorId id() const { return id_; }
    /// As `ActorRef::send`: the message comes back once the actor has ended.
    Result<void, SendError<M>> send(M message) const { return send_(std::move(message)); }
    /// As `ActorRef::call`.
    template <actor_detail::Request R>
    Task<Result<typename decltype(R::reply)::Value, CallError>>
    call(R request, std::optional<Duration> limit = std::nullopt) const {
        return actor_detail::call_through(
            [send = send_](R message) { return send(M(std::move(message))); }, std::move(request),
            limit);
    }

private:
    ActorId id_;
    std::function<Result<void, SendError<M>>(M)> send_;
};

} // namespace platform::runtime
