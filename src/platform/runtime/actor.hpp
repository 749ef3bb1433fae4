#pragma once

// Actors: one piece of state owned by one loop, reached only through messages.
//
// An actor is a class with `using Message = std::variant<...>` of plain structs and one
// `Task<ActorResult> handle(X)` per struct X (or `handle(X, ActorContext<A>&)` when it needs its
// context). Optional hooks, each `Task<ActorResult>`:
//   start(ActorContext<A>&)                  runs before any message; an error fails the spawn
//   on_supervision(SupervisionEvent, ActorContext<A>&)   events of the linked children
//   stop(ActorContext<A>&)                   after a stop (not after a failure); an error makes
//                                            the supervisor see a failure
// The constructor takes the spawn's arguments. A hook's error ends the actor as failed; so does
// an exception, whose text becomes the error.
//
// Mailbox: unbounded, first in first out, one message (or supervision event) at a time to its
// end; while a handler waits, the actor's other messages wait too, the loop's other actors run.
// `send` never blocks and works from any thread, destructors included.
//
// A request that expects an answer is a message with a field `Reply<T> reply`; `call` fills it
// in, sends the message and waits for the answer. A dropped reply fails the call.

#include "platform/runtime/actor_cell.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/oneshot.hpp"
#include "platform/runtime/time.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>
#include <concepts>
#include <deque>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::runtime {

template <typename T> using Reply = OneshotSender<T>;

template <typename A>
concept Actor = requires {
    typename A::Message;
};

template <Actor A> class ActorRef;
template <Actor A> class ActorCell;
template <Actor A> class ActorContext;

/// Whom a new actor reports to: a supervisor, or nobody for a top-level actor.
class Parent {
public:
    static Parent none() { return Parent(nullptr); }
    explicit Parent(std::shared_ptr<ActorCellBase> cell) : cell_(std::move(cell)) {}
    const std::shared_ptr<ActorCellBase>& cell() const { return cell_; }

private:
    std::shared_ptr<ActorCellBase> cell_;
};

/// An actor of any type, for what does not depend on its messages: stopping it, waiting for it.
class AnyActor {
public:
    explicit AnyActor(std::shared_ptr<ActorCellBase> cell) : cell_(std::move(cell)) {}

    ActorId id() const { return cell_->id(); }
    bool takes_messages() const { return cell_->takes_messages(); }
    void stop(std::optional<std::string> reason = std::nullopt) const {
        cell_->stop(std::move(reason));
    }
    void drain_and_stop() const { cell_->drain_and_stop(); }
    Task<void> wait_for_end() const { return cell_->wait_for_end(); }
    Task<void> stop_and_wait(std::optional<std::string> reason = std::nullopt) const {
        cell_->stop(std::move(reason));
        return cell_->wait_for_end();
    }

private:
    std::shared_ptr<ActorCellBase> cell_;
};

/// Waits, side by side, until every one of `actors` has ended or `limit` has passed; true when
/// all ended in time. It asks none of them to stop.
Task<bool> wait_for_ends(std::vector<AnyActor> actors, Duration limit);

namespace actor_detail {

template <typename T> inline constexpr bool is_reply = false;
template <typename T> inline constexpr bool is_reply<Reply<T>> = true;

template <typename M>
concept Request = is_reply<decltype(M::reply)>;

template <typename A, typename M>
concept HandlesWithContext = requires(A& actor, M message, ActorContext<A>& context) {
    actor.handle(std::move(message), context);
};

} // namespace actor_detail

/// What an actor's hooks see of the actor layer.
template <Actor A> class ActorContext {
public:
    explicit ActorContext(std::shared_ptr<ActorCell<A>> cell) : cell_(std::move(cell)) {}

    ActorId id() const { return cell_->id(); }
    ActorRef<A> self() const { return ActorRef<A>(cell_); }
    /// Links an actor spawned from here to this one as its supervisor.
    Parent as_parent() const { return Parent(cell_); }
    const Executor& executor() const { return cell_->executor(); }

    /// Ends this actor once the running hook returns, with `reason` for the supervisor.
    void stop(std::optional<std::string> reason = std::nullopt) {
        cell_->stop_by_itself(std::move(reason));
    }

    /// Sends `message` to this actor after `delay`; dropped if the actor has ended by then.
    template <typename M> void send_after(Duration delay, M message) {
        cell_->send_after(delay, typename A::Message(std::move(message)));
    }

private:
    std::shared_ptr<ActorCell<A>> cell_;
};

template <Actor A> class ActorCell : public ActorCellBase {
public:
    using Message = typename A::Message;

    using ActorCellBase::ActorCellBase;

    Result<void, SendError<Message>> send(Message message) {
        std::lock_guard lock(mutex_);
        if (!accepting_)
            return std::unexpected(SendError<Message>(ActorLikelyTerminated{}, std::move(message)));
        queue_.emplace_back(std::move(message));
        mailbox_waits_.wake_all();
        return {};
    }

    void stop_by_itself(std::optional<std::string> reason) { stop_from_inside(std::move(reason)); }

    void send_after(Duration delay, Message message) {
        own_task(TaskHandle::spawn(
            executor(),
            [](std::weak_ptr<ActorCell> cell, Duration wait, Message later) -> Task<void> {
                co_await sleep_for(wait);
                if (auto alive = cell.lock())
                    (void)alive->send(std::move(later));
            }(std::static_pointer_cast<ActorCell>(shared_from_this()), delay, std::move(message))));
    }

    template <typename... Args> void start_running(Args&&... args) {
        launch(run(std::static_pointer_cast<ActorCell>(shared_from_this()),
                   std::make_tuple(std::forward<Args>(args)...)));
    }

    Task<Result<void, SpawnError>> started() const { return wait_for_start(); }

private:
    struct Drain {};
    using Item = std::variant<Message, SupervisionEvent, Drain>;

    void push_supervision_locked(SupervisionEvent event) override {
        queue_.emplace_back(std::move(event));
    }
    void push_drain_locked() override { queue_.emplace_back(Drain{}); }

    template <typename Tuple> static Task<void> run(std::shared_ptr<ActorCell> self, Tuple args);

    Task<std::optional<Item>> next_item();
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    Task<ActorResult> dispatch(A& actor, ActorContext<A>& context, Item item);
    std::deque<Item> close_and_take_queue();

    std::deque<Item> queue_;
};

/// Text of an exception that escaped an actor's hook.
std::string panic_text(const std::exception& failure);

template <Actor A>
template <typename Tuple>
Task<void> ActorCell<A>::run(std::shared_ptr<ActorCell> self, Tuple args) {
    ActorContext<A> context(self);
    std::optional<A> actor;
    std::optional<std::string> start_failure;
    try {
        std::apply([&](auto&&... arg) { actor.emplace(std::forward<decltype(arg)>(arg)...); },
                   std::move(args));
        if constexpr (requires { actor->start(context); }) {
            if (auto started = co_await actor->start(context); !started) {
                start_failure = started.error().message();
            }
        }
    } catch (const std::exception& failure) {
        start_failure = panic_text(failure);
    }
    if (start_failure) {
        actor.reset();
        co_await self->fail_start(std::move(*start_failure));
        co_return;
    }
    self->report_started();

    std::optional<ActorError> failure;
    while (auto item = co_await self->next_item()) {
        self->phase_ = Phase::handling;
        try {
            if (auto handled = co_await self->dispatch(*actor, context, std::move(*item));
                !handled) {
                failure = std::move(handled.error());
            }
        } catch (const boost::system::system_error& error) {
            // A stop cancels the wait the handler was in; anything else that escapes is a failure.
            if (error.code() != boost::asio::error::operation_aborted || !self->stopping()) {
                failure = ActorFailed{panic_text(error)};
            }
        } catch (const std::exception& error) {
            failure = ActorFailed{panic_text(error)};
        }
        self->phase_ = Phase::waiting;
        // A stop may have cancelled the handler; what follows, the next message or the end,
        // must not inherit that, also when the handler turned the cancellation into a failure.
        if (self->stopping())
            co_await boost::asio::this_coro::reset_cancellation_state();
        if (failure)
            break;
    }
    self->phase_ = Phase::ending;
    // What is still queued is dropped here, outside the lock: requests among it close their
    // reply channels, so their callers fail instead of waiting.
    self->close_and_take_queue();
    if (!failure) {
        if constexpr (requires { actor->stop(context); }) {
            try {
                if (auto stopped = co_await actor->stop(context); !stopped)
                    failure = stopped.error();
            } catch (const std::exception& error) {
                failure = ActorFailed{panic_text(error)};
            }
        }
    }
    actor.reset();
    co_await self->finish(std::move(failure));
}

template <Actor A> Task<std::optional<typename ActorCell<A>::Item>> ActorCell<A>::next_item() {
    std::unique_lock lock(mutex_);
    while (!stop_requested_ && queue_.empty())
        co_await mailbox_waits_.park(lock);
    if (stop_requested_)
        co_return std::nullopt;
    Item item = std::move(queue_.front());
    queue_.pop_front();
    co_return item;
}

template <Actor A> std::deque<typename ActorCell<A>::Item> ActorCell<A>::close_and_take_queue() {
    std::lock_guard lock(mutex_);
    close_mailbox_locked();
    return std::move(queue_);
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
template <Actor A>
Task<ActorResult> ActorCell<A>::dispatch(A& actor, ActorContext<A>& context, Item item) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    if (auto* message = std::get_if<Message>(&item)) {
        co_return co_await std::visit(
            [&](auto& body) -> Task<ActorResult> {
                if constexpr (actor_detail::HandlesWithContext<A, decltype(std::move(body))>) {
                    return actor.handle(std::move(body), context);
                } else {
                    return actor.handle(std::move(body));
                }
            },
            *message);
    }
    if (auto* event = std::get_if<SupervisionEvent>(&item)) {
        if constexpr (requires { actor.on_supervision(std::move(*event), context); }) {
            co_return co_await actor.on_supervision(std::move(*event), context);
        }
        co_return ActorResult{};
    }
    stop_by_itself(std::nullopt);
    co_return ActorResult{};
}

/// A reference to a running (or ended) actor; cheap to copy, usable from any thread.
template <Actor A> class ActorRef {
public:
    using Message = typename A::Message;

    explicit ActorRef(std::shared_ptr<ActorCell<A>> cell) : cell_(std::move(cell)) {}

    ActorId id() const { return cell_->id(); }
    AnyActor any() const { return AnyActor(cell_); }
    bool takes_messages() const { return cell_->takes_messages(); }

    /// Queues `message`; once the actor has ended (or is draining) the message comes back.
    Result<void, SendError<Message>> send(Message message) const {
        return cell_->send(std::move(message));
    }

    /// Sends `request` with a fresh reply channel and waits for the answer, at most `limit`.
    template <actor_detail::Request M>
    Task<Result<typename decltype(M::reply)::Value, CallError>>
    call(M request, std::optional<Duration> limit = std::nullopt) const;

    /// Ends the actor at once: queued messages are dropped, a waiting handler is cancelled.
    void stop(std::optional<std::string> reason = std::nullopt) const {
        cell_->stop(std::move(reason));
    }
    Task<void> stop_and_wait(std::optional<std::string> reason = std::nullopt) const {
        return any().stop_and_wait(std::move(reason));
    }
    /// Takes no new messages, handles those already queued, then stops without a reason.
    void drain_and_stop() const { cell_->drain_and_stop(); }
    Task<void> wait_for_end() const { return cell_->wait_for_end(); }

    friend bool operator==(const ActorRef& a, const ActorRef& b) { return a.id() == b.id(); }

private:
    std::shared_ptr<ActorCell<A>> cell_;
};

namespace actor_detail {

/// Fills in the reply channel of `request`, sends it with `send` and waits for the answer, at
/// most `limit`: the one way every kind of actor reference asks.
template <Request M, typename Send>
Task<Result<typename decltype(M::reply)::Value, CallError>> call_through(Send send, M request,
                                                                        std::optional<Duration> limit) {
    using Value = typename decltype(M::reply)::Value;
    auto [reply, answer] = make_oneshot<Value>();
    request.reply = std::move(reply);
    if (auto sent = send(std::move(request)); !sent) {
        co_return std::unexpected(CallMessaging{sent.error().error()});
    }
    std::optional<Result<Value, OneshotError>> received;
    if (limit) {
        auto within = co_await with_timeout(answer.receive(), *limit);
        if (!within)
            co_return std::unexpected(CallTimedOut{});
        received.emplace(std::move(*within));
    } else {
        received.emplace(co_await answer.receive());
    }
    if (!*received)
        co_return std::unexpected(CallMessaging{MessagingError(ChannelClosed{})});
    co_return std::move(**received);
}

} // namespace actor_detail

template <Actor A>
template <actor_detail::Request M>
Task<Result<typename decltype(M::reply)::Value, CallError>>
ActorRef<A>::call(M request, std::optional<Duration> limit) const {
    return actor_detail::call_through(
        [cell = cell_](M message) { return cell->send(Message(std::move(message))); },
        std::move(request), limit);
}

/// Spawns an actor of type `A` on `loop`, built from `args`, linked to `parent`. Returns its
/// reference once its start step has finished, or the start step's error. The arguments are
/// moved to the actor's loop; `std::ref` passes a reference instead.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
template <Actor A, typename... Args>
Task<Result<ActorRef<A>, SpawnError>> spawn(Loop& loop, Parent parent, Args... args) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto cell = std::make_shared<ActorCell<A>>(loop.executor(), parent.cell());
    loop.adopt(cell);
    cell->start_running(std::move(args)...);
    if (auto started = co_await cell->started(); !started)
        co_return std::unexpected(started.error());
    co_return ActorRef<A>(std::move(cell));
}

} // namespace platform::runtime
