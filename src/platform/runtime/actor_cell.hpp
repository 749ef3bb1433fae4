#pragma once

#include "platform/base/result.hpp"
#include "platform/runtime/actor_errors.hpp"
#include "platform/runtime/actor_id.hpp"
#include "platform/runtime/parking_lot.hpp"
#include "platform/runtime/supervision.hpp"
#include "platform/runtime/task.hpp"
#include "platform/runtime/task_handle.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::runtime {

/// The part of an actor that does not depend on its type: its life cycle, its stop, its link to
/// its supervisor and its children. The typed cell (actor.hpp) adds the mailbox of messages.
///
/// Threads: `stop`, `drain_and_stop`, `takes_messages`, `wait_for_end` and `deliver` may be
/// called from any thread; the rest runs on the actor's loop.
class ActorCellBase : public std::enable_shared_from_this<ActorCellBase> {
public:
    ActorCellBase(Executor executor, std::shared_ptr<ActorCellBase> parent);
    virtual ~ActorCellBase();

    ActorId id() const { return id_; }
    const Executor& executor() const { return executor_; }

    bool takes_messages() const;
    /// Ends the actor: queued messages are dropped and a handler that is waiting is cancelled.
    /// The first stop's reason is the one the supervisor sees.
    void stop(std::optional<std::string> reason);
    /// Takes no new messages, handles those already queued, then stops without a reason.
    void drain_and_stop();
    Task<void> wait_for_end() const;

    /// A supervision event from a linked child, queued behind the messages already there.
    void deliver(SupervisionEvent event);

protected:
    enum class Phase { starting, waiting, handling, ending };

    /// Starts the actor's body on its loop; stops reach a waiting handler through it.
    void launch(Task<void> body);

    /// Queues the typed cell's items; called with `mutex_` held and the mailbox open.
    virtual void push_supervision_locked(SupervisionEvent event) = 0;
    virtual void push_drain_locked() = 0;

    void report_started();
    /// Ends an actor whose start step failed: the children it started are stopped first, then
    /// the spawn learns of the failure. The supervisor hears nothing of an actor that never ran.
    Task<void> fail_start(std::string cause);
    bool stopping() const;
    Task<Result<void, SpawnError>> wait_for_start() const;

    /// A stop from the actor's own hooks: the current hook runs to its end.
    void stop_from_inside(std::optional<std::string> reason);
    /// Closes the mailbox for good; the typed cell then drops what is queued.
    void close_mailbox_locked();
    /// Stops the linked children, waits for their ends, tells the supervisor and wakes those
    /// waiting for this actor's end.
    Task<void> finish(std::optional<ActorError> failure);

    /// A task that lives no longer than the actor, such as the timer of a delayed message.
    void own_task(TaskHandle task);
    void add_child(std::shared_ptr<ActorCellBase> child);

    mutable std::mutex mutex_;
    bool accepting_ = true;
    bool stop_requested_ = false;
    ParkingLot mailbox_waits_;
    Phase phase_ = Phase::starting; // the actor's loop only

private:
    struct LoopSide;

    /// Stops the linked children and waits for their ends; later children are stopped at birth.
    Task<void> end_children();

    const ActorId id_;
    const Executor executor_;
    std::weak_ptr<ActorCellBase> parent_;
    std::optional<std::string> stop_reason_;
    std::vector<std::shared_ptr<ActorCellBase>> children_;
    bool finishing_ = false;
    std::shared_ptr<LoopSide> loop_side_;

    enum class Start { pending, done, failed } start_ = Start::pending;
    std::string start_failure_;
    mutable ParkingLot start_waits_;
    bool ended_ = false;
    mutable ParkingLot end_waits_;
};

} // namespace platform::runtime
