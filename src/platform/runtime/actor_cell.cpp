/*
 * Carries the part of an actor's life that does not depend on its message type: starting,
 * stopping, supervising children and reporting the end. The derived cell's run coroutine, started
 * through launch, calls either report_started or fail_start, and after a successful start it
 * closes the mailbox and calls finish last. Flags, children and wait lists are guarded by mutex_;
 * once launched, LoopSide and phase_ are used without it, on the actor's own loop. No function
 * here takes another cell's mutex while holding its own, so parent and child can call each other
 * without deadlock.
 */
#include "platform/runtime/actor_cell.hpp"

#include "platform/base/invariant.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

namespace platform::runtime {

struct ActorCellBase::LoopSide {
    boost::asio::cancellation_signal cancel;
    std::vector<TaskHandle> owned_tasks;
};

namespace {

// Empty for events that end no child, such as ChildStarted, so that deliver keeps the child in its
// list.
std::optional<ActorId> ended_child(const SupervisionEvent& event) {
    if (const auto* terminated = std::get_if<ChildTerminated>(&event))
        return terminated->child;
    if (const auto* failed = std::get_if<ChildFailed>(&event))
        return failed->child;
    return std::nullopt;
}

} // namespace

// parent_ does not own the parent: children_ already owns the child, and owning both ways would
// keep the two alive in a cycle.
ActorCellBase::ActorCellBase(Executor executor, std::shared_ptr<ActorCellBase> parent)
    : id_(ActorId::next()), executor_(std::move(executor)), parent_(parent),
      loop_side_(std::make_shared<LoopSide>()) {}

ActorCellBase::~ActorCellBase() = default;

bool ActorCellBase::takes_messages() const {
    std::lock_guard lock(mutex_);
    return accepting_;
}

void ActorCellBase::stop(std::optional<std::string> reason) {
    {
        std::lock_guard lock(mutex_);
        // The first stop wins, with its reason. A draining actor has accepting_ cleared but not
        // stop_requested_ set, so a stop still cuts a drain short.
        if (stop_requested_ || ended_)
            return;
        stop_requested_ = true;
        stop_reason_ = std::move(reason);
        accepting_ = false;
        mailbox_waits_.wake_all();
    }
    // The caller may be on another thread, and the signal must not be emitted while the loop uses
    // it. phase_ is read when the posted step runs: a handler that has returned by then is not
    // cancelled, and a stop hook, which runs in the ending phase, is left to finish.
    boost::asio::post(executor_, [self = shared_from_this()] {
        if (self->phase_ == Phase::handling) {
            self->loop_side_->cancel.emit(boost::asio::cancellation_type::terminal);
        }
    });
}

// Called from the actor's own running code, so it wakes and cancels nothing: the hook finishes,
// then next_item sees the flag and returns no item.
void ActorCellBase::stop_from_inside(std::optional<std::string> reason) {
    std::lock_guard lock(mutex_);
    if (stop_requested_)
        return;
    stop_requested_ = true;
    stop_reason_ = std::move(reason);
    accepting_ = false;
}

void ActorCellBase::drain_and_stop() {
    std::lock_guard lock(mutex_);
    if (!accepting_)
        return;
    // The marker queues behind what is already there: with two messages waiting it comes third,
    // and dispatch turns it into a stop after both are handled.
    push_drain_locked();
    accepting_ = false;
    mailbox_waits_.wake_all();
}

Task<void> ActorCellBase::wait_for_end() const {
    auto self = shared_from_this();
    std::unique_lock lock(mutex_);
    while (!ended_)
        co_await end_waits_.park(lock);
}

void ActorCellBase::deliver(SupervisionEvent event) {
    std::lock_guard lock(mutex_);
    // An ended child leaves the list even when the mailbox is closed and the event itself is
    // dropped.
    if (const auto child = ended_child(event)) {
        std::erase_if(children_, [child](const auto& c) { return c->id() == *child; });
    }
    if (!accepting_)
        return;
    push_supervision_locked(std::move(event));
    mailbox_waits_.wake_all();
}

void ActorCellBase::launch(Task<void> body) {
    boost::asio::co_spawn(
        executor_, std::move(body),
        // The completion keeps the signal alive: the coroutine's slot refers to it to the end.
        boost::asio::bind_cancellation_slot(
            loop_side_->cancel.slot(), [keep = loop_side_](std::exception_ptr error) {
                // The body catches what hooks throw; anything else is the layer's own fault.
                if (error)
                    invariant_broken("an actor's life cycle was cut short by an exception");
            }));
}

void ActorCellBase::report_started() {
    // The supervisor knows its child before the spawn returns, so that a stop of the supervisor
    // right after it always finds the child.
    if (auto parent = parent_.lock()) {
        parent->add_child(shared_from_this());
        parent->deliver(ChildStarted{id_});
    }
    // If the supervisor was already finishing, add_child has stopped this cell, yet the start
    // still counts as done; the actor then ends at its first look at the mailbox.
    std::lock_guard lock(mutex_);
    start_ = Start::done;
    start_waits_.wake_all();
}

bool ActorCellBase::stopping() const {
    std::lock_guard lock(mutex_);
    return stop_requested_;
}

// The supervisor gets no event, since this cell was never added to it; the cause reaches the
// spawner through wait_for_start, after the children registered during the start have ended.
Task<void> ActorCellBase::fail_start(std::string cause) {
    {
        std::lock_guard lock(mutex_);
        accepting_ = false;
    }
    co_await end_children();
    std::lock_guard lock(mutex_);
    start_ = Start::failed;
    start_failure_ = std::move(cause);
    accepting_ = false;
    ended_ = true;
    start_waits_.wake_all();
    end_waits_.wake_all();
}

Task<Result<void, SpawnError>> ActorCellBase::wait_for_start() const {
    auto self = shared_from_this();
    std::unique_lock lock(mutex_);
    while (start_ == Start::pending)
        co_await start_waits_.park(lock);
    if (start_ == Start::failed)
        co_return std::unexpected(StartFailed{start_failure_});
    co_return Result<void, SpawnError>{};
}

// The caller holds mutex_. Setting stop_requested_ too makes a later stop return early, so it
// cannot post a cancellation into an actor that is ending.
void ActorCellBase::close_mailbox_locked() {
    accepting_ = false;
    stop_requested_ = true;
}

void ActorCellBase::own_task(TaskHandle task) {
    auto& tasks = loop_side_->owned_tasks;
    // Sweeping on each addition keeps finished delayed sends from piling up over a long life.
    std::erase_if(tasks, [](const TaskHandle& t) { return t.finished(); });
    tasks.push_back(std::move(task));
}

void ActorCellBase::add_child(std::shared_ptr<ActorCellBase> child) {
    {
        std::lock_guard lock(mutex_);
        // end_children sets this flag under the same mutex as it takes the list, so a child is
        // either in that list or stopped below.
        if (!finishing_) {
            children_.push_back(std::move(child));
            return;
        }
    }
    // The supervisor ended while this child was still starting.
    child->stop(std::nullopt);
}

Task<void> ActorCellBase::end_children() {
    std::vector<std::shared_ptr<ActorCellBase>> children;
    {
        std::lock_guard lock(mutex_);
        children.swap(children_);
        finishing_ = true;
    }
    // All are stopped before any is awaited, so three children needing 2 seconds each take about
    // 2, not 6. The swapped-out list also stays intact while deliver erases from children_.
    for (const auto& child : children)
        child->stop(std::nullopt);
    for (const auto& child : children)
        co_await child->wait_for_end();
}

Task<void> ActorCellBase::finish(std::optional<ActorError> failure) {
    loop_side_->owned_tasks.clear();
    co_await end_children();
    std::optional<std::string> reason;
    {
        std::lock_guard lock(mutex_);
        reason = stop_reason_;
    }
    // The supervisor is told after the children have ended and before ended_ is set, so whoever
    // wait_for_end releases finds the event already delivered. A failure takes precedence over a
    // stop reason.
    if (auto parent = parent_.lock()) {
        if (failure) {
            parent->deliver(ChildFailed{id_, std::move(*failure)});
        } else {
            parent->deliver(ChildTerminated{id_, std::move(reason)});
        }
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    end_waits_.wake_all();
}

} // namespace platform::runtime
