#pragma once

#include "platform/runtime/actor.hpp"
#include "platform/runtime/bounded_queue.hpp"

#include <memory>
#include <optional>
#include <variant>

namespace corvane::net::testing {

/// Spawns children of type `Child` as it is asked, linked to itself, and hands the test what
/// supervision tells of them, their starts left out: a stand-in for the child's real parent.
template <typename Child, typename Args> class SupervisingParent {
public:
    struct Spawn {
        /// Taken out on the parent's loop; shared only to cross there.
        std::shared_ptr<std::optional<Args>> args;
        platform::runtime::Reply<platform::runtime::ActorRef<Child>> reply;
    };
    using Message = std::variant<Spawn>;

    SupervisingParent(platform::runtime::Loop* loop,
                      platform::runtime::QueueSender<platform::runtime::SupervisionEvent> events)
        : loop_(loop), events_(std::move(events)) {}

    // The context's type is left to deduction: naming it here would ask whether this class is
    // an actor while it is still being defined.
    template <typename Context>
    // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    platform::runtime::Task<platform::runtime::ActorResult> handle(Spawn request,
                                                                   Context& context) {
        // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
        auto child = co_await platform::runtime::spawn<Child>(*loop_, context.as_parent(),
                                                              *std::move(*request.args));
        if (child)
            (void)std::move(request.reply).send(*child);
        co_return platform::runtime::ActorResult{};
    }
    template <typename Context>
    // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    platform::runtime::Task<platform::runtime::ActorResult>
    on_supervision(platform::runtime::SupervisionEvent event, Context&) {
        // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
        if (!std::holds_alternative<platform::runtime::ChildStarted>(event))
            (void)events_.try_send(std::move(event));
        co_return platform::runtime::ActorResult{};
    }

    static Spawn spawn_with(Args args) {
        return {std::make_shared<std::optional<Args>>(std::move(args)), {}};
    }

private:
    platform::runtime::Loop* loop_;
    platform::runtime::QueueSender<platform::runtime::SupervisionEvent> events_;
};

} // namespace corvane::net::testing
