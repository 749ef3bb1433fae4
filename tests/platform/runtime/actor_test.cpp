/*
 * Tests the actor runtime through small actors whose messages set off one behaviour each:
 * recording, waiting, failing, throwing or stopping. Most tests run on the fixture's one
 * EventLoop, which moves while run or run_ready drives it, so the test decides what is queued
 * before anything is handled. Supervisor spawns Worker children, collects the supervision events
 * about them and answers a waiting caller once enough have come. What goes on inside a worker is
 * seen through a shared Trace that outlives it. The ActorThreads tests use an ActorSpawner, whose
 * actors run without the test driving them.
 */
#include "platform/runtime/actor.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace platform::runtime {
namespace {

using namespace std::chrono_literals;

// The braces in text take what, so Refused{"start"} reads "refused: start", which the tests expect
// at the end of longer messages.
struct Refused {
    static constexpr std::string_view name = "Refused";
    static constexpr std::string_view text = "refused: {}";
    std::string what;
};
class TestError : public ErrorOf<Refused> {
    using ErrorOf::ErrorOf;
};

// Keeps a log of what it handled, so that tests can see the order.
class Recorder {
public:
    struct Note {
        std::string text;
    };
    struct GetLog {
        Reply<std::vector<std::string>> reply;
    };
    struct DropReply {
        Reply<int> reply;
    };
    struct KeepReply {
        Reply<int> reply;
    };
    using Message = std::variant<Note, GetLog, DropReply, KeepReply>;

    explicit Recorder(std::string first = {}) : first_(std::move(first)) {}

    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    Task<ActorResult> start(ActorContext<Recorder>& context) {
        // Sent from within start, so it is queued before spawn hands out a reference that others
        // could send through.
        if (!first_.empty())
            (void)context.self().send(Note{first_});
        co_return ActorResult{};
    }
    Task<ActorResult> handle(Note note) {
        log_.push_back(std::move(note.text));
        co_return ActorResult{};
    }
    // Answers with a copy, so the log goes on growing and can be asked for again.
    Task<ActorResult> handle(GetLog request) {
        (void)std::move(request.reply).send(log_);
        co_return ActorResult{};
    }
    // Leaves the message untouched; its reply is destroyed unanswered, which the caller sees as a
    // closed channel.
    Task<ActorResult> handle(DropReply) { co_return ActorResult{}; }
    Task<ActorResult> handle(KeepReply request) {
        // Holding the reply keeps the caller waiting until its time is up or this actor's state is
        // destroyed.
        kept_.push_back(std::move(request.reply));
        co_return ActorResult{};
    }

private:
    std::string first_;
    std::vector<std::string> log_;
    std::vector<Reply<int>> kept_;
};

// What happened inside a worker, written on its loop and read by the test after it ended.
struct Trace {
    // Set on entry to the stop step, so it is true for a step that then fails.
    bool stop_step_ran = false;
    // Set when a waiting handler's frame ends, whether it went on or was cancelled.
    bool wait_unwound = false;
    std::vector<int> handled;
};

// A worker whose handlers can wait, fail or stop it, each on request.
class Worker {
public:
    struct Work {
        int number;
    };
    // The shared pointer keeps Message copyable, which the table of endings needs: its rows are
    // copied in, and a copy of the ending is sent.
    struct WaitFor {
        std::shared_ptr<OneshotReceiver<int>> signal;
    };
    struct Fail {};
    struct Throw {};
    struct StopSelf {
        std::string reason;
    };
    using Message = std::variant<Work, WaitFor, Fail, Throw, StopSelf>;

    Worker(std::shared_ptr<Trace> trace, bool stop_step_fails = false, bool start_fails = false)
        : trace_(std::move(trace)), stop_step_fails_(stop_step_fails), start_fails_(start_fails) {}

    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    Task<ActorResult> start(ActorContext<Worker>&) {
        if (start_fails_)
            co_return std::unexpected(TestError(Refused{"start"}));
        co_return ActorResult{};
    }
    Task<ActorResult> handle(Work work) {
        trace_->handled.push_back(work.number);
        co_return ActorResult{};
    }
    Task<ActorResult> handle(WaitFor wait) {
        // A local object, because its destructor also runs when the handler is cancelled at the
        // wait, where no later statement would.
        struct Unwound {
            Trace& trace;
            ~Unwound() { trace.wait_unwound = true; }
        } unwound{*trace_};
        (void)co_await wait.signal->receive();
        co_return ActorResult{};
    }
    Task<ActorResult> handle(Fail) { co_return std::unexpected(TestError(Refused{"handler"})); }
    Task<ActorResult> handle(Throw) {
        // The co_return below is not reached, but it makes this function a coroutine, so the
        // exception goes through the task and not straight out of the call.
        throw std::out_of_range("index 3");
        co_return ActorResult{};
    }
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    Task<ActorResult> handle(StopSelf request, ActorContext<Worker>& context) {
        // Asks for the stop and still returns success, so the end counts as a stop with a reason
        // and not as a failure.
        context.stop(request.reason);
        co_return ActorResult{};
    }
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    Task<ActorResult> stop(ActorContext<Worker>&) {
        trace_->stop_step_ran = true;
        if (stop_step_fails_)
            co_return std::unexpected(TestError(Refused{"stop"}));
        co_return ActorResult{};
    }

private:
    std::shared_ptr<Trace> trace_;
    bool stop_step_fails_;
    bool start_fails_;
};

// Turns an event into text that a test can compare; "-" stands for a missing reason.
std::string describe(const SupervisionEvent& event) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ChildStarted>) {
                return "started";
            } else if constexpr (std::is_same_v<E, ChildTerminated>) {
                return "terminated " + e.reason.value_or("-");
            } else if constexpr (std::is_same_v<E, ChildFailed>) {
                return "failed " + e.error.message();
            } else {
                return "group";
            }
        },
        event);
}

// Spawns workers linked to itself and answers, once it has heard that many, with the
// supervision events it received.
class Supervisor {
public:
    struct SpawnWorker {
        std::shared_ptr<Trace> trace;
        bool stop_step_fails;
        bool start_fails;
        // Carries the spawn's own result, so the caller gets two layers: whether the call worked,
        // and whether the worker started.
        Reply<Result<ActorRef<Worker>, SpawnError>> reply;
    };
    // Answered when count events have come, so a test need not guess how long an event takes.
    struct AwaitEvents {
        std::size_t count;
        Reply<std::vector<std::string>> reply;
    };
    using Message = std::variant<SpawnWorker, AwaitEvents>;

    // The children's loop may be the supervisor's own or another one. It is held by reference and
    // has to outlive the supervisor.
    explicit Supervisor(Loop& children_loop) : children_loop_(children_loop) {}

    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    Task<ActorResult> handle(SpawnWorker request, ActorContext<Supervisor>& context) {
        (void)std::move(request.reply)
            .send(co_await spawn<Worker>(children_loop_, context.as_parent(), request.trace,
                                         request.stop_step_fails, request.start_fails));
        co_return ActorResult{};
    }
    Task<ActorResult> handle(AwaitEvents request) {
        // One request is held at a time: a second one would replace the first and drop its reply.
        waiting_ = std::move(request);
        // The events may be there already, and then no later one would set off the answer.
        answer_if_ready();
        co_return ActorResult{};
    }
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    Task<ActorResult> on_supervision(SupervisionEvent event, ActorContext<Supervisor>&) {
        events_.push_back(describe(event));
        answer_if_ready();
        co_return ActorResult{};
    }

private:
    void answer_if_ready() {
        // The answer can hold more events than asked for, since it sends what has come so far. The
        // reset makes sure that a reply is used once.
        if (waiting_ && events_.size() >= waiting_->count) {
            (void)std::move(waiting_->reply).send(events_);
            waiting_.reset();
        }
    }

    Loop& children_loop_;
    std::vector<std::string> events_;
    std::optional<AwaitEvents> waiting_;
};

class ActorTest : public ::testing::Test {
protected:
    // Drives the loop until the task is done, so the other actors on it move along meanwhile.
    template <typename T> T run(Task<T> task) { return loop.block_on(std::move(task)); }

    ActorRef<Supervisor> spawn_supervisor() {
        // The supervisor takes its loop by reference, so std::ref passes the fixture's loop itself
        // through spawn.
        return run(spawn<Supervisor>(loop, Parent::none(), std::ref(loop))).value();
    }

    ActorRef<Worker> spawn_worker(const ActorRef<Supervisor>& supervisor,
                                  const std::shared_ptr<Trace>& trace,
                                  bool stop_step_fails = false) {
        // This value() opens the call's result and the one below the spawn's.
        auto spawned =
            run(supervisor.call(Supervisor::SpawnWorker{trace, stop_step_fails, false})).value();
        return spawned.value();
    }

    std::vector<std::string> events(const ActorRef<Supervisor>& supervisor, std::size_t count) {
        return run(supervisor.call(Supervisor::AwaitEvents{count})).value();
    }

    EventLoop loop;
};

TEST_F(ActorTest, HandlesMessagesInOrderWithItsOwnStartMessagesFirst) {
    auto recorder = run(spawn<Recorder>(loop, Parent::none(), std::string("from start"))).value();
    for (const char* text : {"a", "b", "c"})
        ASSERT_TRUE(recorder.send(Recorder::Note{text}));
    // GetLog waits in the same queue as the notes, so its answer comes after they have been
    // handled.
    EXPECT_EQ(run(recorder.call(Recorder::GetLog{})).value(),
              (std::vector<std::string>{"from start", "a", "b", "c"}));
}

TEST_F(ActorTest, CallFailsWhenTheReplyIsDroppedOrTooLate) {
    auto recorder = run(spawn<Recorder>(loop, Parent::none())).value();
    const auto dropped = run(recorder.call(Recorder::DropReply{}));
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error().message(), "Messaging failed because channel is closed");

    // Time itself is what is tested here: the actor keeps the reply and never answers.
    const auto late = run(recorder.call(Recorder::KeepReply{}, 5ms));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message(), "timeout");
}

TEST_F(ActorTest, SendAfterTheEndHandsTheMessageBack) {
    auto recorder = run(spawn<Recorder>(loop, Parent::none())).value();
    EXPECT_TRUE(recorder.takes_messages());
    run(recorder.stop_and_wait());
    EXPECT_FALSE(recorder.takes_messages());

    // The refused message comes back inside the error, so a sender can still use it.
    auto sent = recorder.send(Recorder::Note{"late"});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message(), "Messaging failed to enqueue the message to the specified "
                                      "actor, the actor is likely terminated");
    EXPECT_EQ(std::get<Recorder::Note>(sent.error().undelivered()).text, "late");

    // A call has to send its request first, so on an ended actor it fails with the messaging
    // error.
    const auto called = run(recorder.call(Recorder::GetLog{}));
    ASSERT_FALSE(called);
    EXPECT_TRUE(called.error().is<CallMessaging>());
}

TEST_F(ActorTest, ACallPendingWhenTheActorStopsFails) {
    auto recorder = run(spawn<Recorder>(loop, Parent::none())).value();
    std::optional<Result<int, CallError>> answer;
    // The lambda captures nothing: a coroutine does not keep its closure alive, while its
    // parameters live in its frame. answer goes in by reference, so it has to outlive the task's
    // use of it.
    auto caller =
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): run to its end
        TaskHandle::spawn(loop.executor(), [](ActorRef<Recorder> asked, auto& out) -> Task<void> {
            out.emplace(co_await asked.call(Recorder::KeepReply{}));
        }(recorder, answer));
    loop.run_ready(); // the recorder keeps the reply in its state
    EXPECT_FALSE(answer);
    // Stopping destroys the recorder's state and the kept reply with it. The run_ready after it
    // lets the caller see that and write its answer.
    run(recorder.stop_and_wait());
    loop.run_ready();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error().message(), "Messaging failed because channel is closed");
}

TEST_F(ActorTest, SupervisorSeesStartAndEndOfItsChildren) {
    struct Case {
        const char* name;
        bool stop_step_fails;
        Worker::Message ending;
        std::string event;
        bool stop_step_runs;
    };
    // A stop runs the stop step, and an error in that step turns the end into a failure. A handler
    // that fails or throws ends the worker without the step. The text of an exception follows
    // "Actor panicked: ".
    const std::vector<Case> cases = {
        {"self stop", false, Worker::StopSelf{"done here"}, "terminated done here", true},
        {"handler error", false, Worker::Fail{}, "failed refused: handler", false},
        {"handler throws", false, Worker::Throw{}, "failed Actor panicked: index 3", false},
        {"stop step error", true, Worker::StopSelf{"x"}, "failed refused: stop", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new supervisor per row, so its events are those of one worker.
        auto supervisor = spawn_supervisor();
        auto trace = std::make_shared<Trace>();
        auto worker = spawn_worker(supervisor, trace, c.stop_step_fails);
        ASSERT_TRUE(worker.send(Worker::Work{1}));
        ASSERT_TRUE(worker.send(c.ending));
        ASSERT_TRUE(worker.send(Worker::Work{2})); // queued behind the end, never handled
        // The second event reports the worker's end, so waiting for it also makes the trace ready
        // to read.
        EXPECT_EQ(events(supervisor, 2), (std::vector<std::string>{"started", c.event}));
        EXPECT_EQ(trace->handled, std::vector<int>{1});
        EXPECT_EQ(trace->stop_step_ran, c.stop_step_runs);
        EXPECT_FALSE(worker.takes_messages());
    }
}

TEST_F(ActorTest, StopGivesItsReasonAndCancelsAWaitingHandler) {
    auto supervisor = spawn_supervisor();
    auto trace = std::make_shared<Trace>();
    auto worker = spawn_worker(supervisor, trace);
    // signal is kept to the end of the test and nothing is sent through it. If it were dropped,
    // the wait could end by itself and the test would not show a cancelled one.
    auto [signal, signalled] = make_oneshot<int>();
    ASSERT_TRUE(
        worker.send(Worker::WaitFor{std::make_shared<OneshotReceiver<int>>(std::move(signalled))}));
    ASSERT_TRUE(worker.send(Worker::Work{1}));
    loop.run_ready(); // the worker is now waiting inside its handler

    // The stop waits neither for the handler nor for the queue: the wait is cut off, Work{1} is
    // dropped unhandled, and the stop step still runs.
    run(worker.stop_and_wait("enough"));
    EXPECT_TRUE(trace->wait_unwound);
    EXPECT_TRUE(trace->stop_step_ran);
    EXPECT_TRUE(trace->handled.empty());
    EXPECT_EQ(events(supervisor, 2), (std::vector<std::string>{"started", "terminated enough"}));
}

TEST_F(ActorTest, DrainHandlesWhatIsQueuedThenStops) {
    auto trace = std::make_shared<Trace>();
    auto worker = run(spawn<Worker>(loop, Parent::none(), trace, false, false)).value();
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(worker.send(Worker::Work{i}));
    worker.drain_and_stop();
    // Draining closes the queue to new messages, so 4 is refused while 1 to 3 still wait to be
    // handled.
    EXPECT_FALSE(worker.send(Worker::Work{4}));
    run(worker.wait_for_end());
    EXPECT_EQ(trace->handled, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(trace->stop_step_ran);
}

TEST_F(ActorTest, FailedStartFailsTheSpawnAndRunsNothing) {
    auto supervisor = spawn_supervisor();
    auto trace = std::make_shared<Trace>();
    const auto spawned = run(supervisor.call(Supervisor::SpawnWorker{trace, false, true})).value();
    ASSERT_FALSE(spawned);
    EXPECT_EQ(spawned.error().message(), "Actor failed to start: refused: start");
    // The stop step belongs to a worker that has started, so a failed start must not run it.
    EXPECT_FALSE(trace->stop_step_ran);
}

// Starts a worker linked to itself, then fails its own start.
class FailsAfterAChild {
public:
    using Message = std::variant<std::monostate>;
    FailsAfterAChild(Loop& loop, std::shared_ptr<Trace> trace)
        : loop_(loop), trace_(std::move(trace)) {}
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    Task<ActorResult> start(ActorContext<FailsAfterAChild>& context) {
        // The child is linked to this actor while the actor's own start is still running.
        auto child = co_await spawn<Worker>(loop_, context.as_parent(), trace_, false, false);
        EXPECT_TRUE(child.has_value());
        // The co_await above already makes this a coroutine, so no co_return has to follow the
        // throw.
        throw std::runtime_error("no state today");
    }
    Task<ActorResult> handle(std::monostate) { co_return ActorResult{}; }

private:
    Loop& loop_;
    std::shared_ptr<Trace> trace_;
};

TEST_F(ActorTest, AThrowingStartFailsTheSpawnAfterItsChildrenEnded) {
    auto trace = std::make_shared<Trace>();
    const auto spawned =
        run(spawn<FailsAfterAChild>(loop, Parent::none(), std::ref<Loop>(loop), trace));
    ASSERT_FALSE(spawned);
    EXPECT_EQ(spawned.error().message(), "Actor failed to start: Actor panicked: no state today");
    // Read without driving the loop any further, so the child's stop step must have run before
    // spawn gave its error.
    EXPECT_TRUE(trace->stop_step_ran);
}

TEST_F(ActorTest, ChildrenStopWithTheirSupervisor) {
    // The worker runs on another loop than its supervisor, so the stop has to cross between them,
    // and stop_and_wait has to cover the child's end too.
    ActorSpawner children;
    auto supervisor =
        run(spawn<Supervisor>(loop, Parent::none(), std::ref<Loop>(children))).value();
    auto trace = std::make_shared<Trace>();
    auto worker = spawn_worker(supervisor, trace);
    run(supervisor.stop_and_wait());
    EXPECT_FALSE(worker.takes_messages());
    EXPECT_TRUE(trace->stop_step_ran);
}

TEST(ActorThreads, DestroyingTheSpawnerStopsItsActors) {
    auto trace = std::make_shared<Trace>();
    // Lives outside the block, so that it can be asked after the spawner is gone.
    std::optional<ActorRef<Worker>> worker;
    {
        ActorSpawner spawner;
        worker =
            spawner.block_on(spawn<Worker>(spawner, Parent::none(), trace, false, false)).value();
        ASSERT_TRUE(worker->send(Worker::Work{1}));
    }
    // The trace is read here without a lock, which relies on the spawner's destructor returning
    // after its actors have ended.
    EXPECT_FALSE(worker->takes_messages());
    EXPECT_TRUE(trace->stop_step_ran);
}

TEST_F(ActorTest, WaitForEndsGivesUpAfterItsLimit) {
    auto first = run(spawn<Recorder>(loop, Parent::none())).value();
    auto second = run(spawn<Recorder>(loop, Parent::none())).value();
    // stop asks for the end and does not wait for it. One actor still running is enough to make
    // wait_for_ends give false.
    first.stop();
    // Time is what is tested: the second actor never ends by itself.
    EXPECT_FALSE(run(wait_for_ends({first.any(), second.any()}, 5ms)));
    second.stop();
    // The 10 s are an upper bound and not a time that has to pass.
    EXPECT_TRUE(run(wait_for_ends({first.any(), second.any()}, 10s)));
}

TEST_F(ActorTest, SendAfterDeliversLater) {
    struct Timed {
        struct Ping {};
        using Message = std::variant<Ping>;
        // Takes the sender by value and moves it in, as sending uses it up; one Ping is the most
        // this actor can answer.
        explicit Timed(OneshotSender<int> pinged) : pinged_(std::move(pinged)) {}
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
        Task<ActorResult> start(ActorContext<Timed>& context) {
            // The actor sends to itself, so the test sends nothing: waiting on the receiver keeps
            // the loop running until the delayed Ping has been handled.
            context.send_after(1ms, Ping{});
            co_return ActorResult{};
        }
        Task<ActorResult> handle(Ping) {
            (void)std::move(pinged_).send(1);
            co_return ActorResult{};
        }
        OneshotSender<int> pinged_;
    };
    auto [pinged, ping_seen] = make_oneshot<int>();
    auto timed = run(spawn<Timed>(loop, Parent::none(), std::move(pinged))).value();
    EXPECT_EQ(run(ping_seen.receive()).value(), 1);
}

TEST_F(ActorTest, ActorsOnOneLoopInterleaveWhileAHandlerWaits) {
    auto trace = std::make_shared<Trace>();
    auto waiting = run(spawn<Worker>(loop, Parent::none(), trace, false, false)).value();
    auto recorder = run(spawn<Recorder>(loop, Parent::none())).value();
    auto [signal, signalled] = make_oneshot<int>();
    ASSERT_TRUE(waiting.send(
        Worker::WaitFor{std::make_shared<OneshotReceiver<int>>(std::move(signalled))}));
    // Queued behind the waiting handler, since an actor finishes one message before it takes the
    // next.
    ASSERT_TRUE(waiting.send(Worker::Work{7}));
    ASSERT_TRUE(recorder.send(Recorder::Note{"meanwhile"}));
    EXPECT_EQ(run(recorder.call(Recorder::GetLog{})).value(),
              std::vector<std::string>{"meanwhile"});
    EXPECT_TRUE(trace->handled.empty()); // its next message waits for the handler

    // Ends the wait, so that the drain can get to Work{7}; without it the handler would go on
    // holding up the queue.
    ASSERT_TRUE(std::move(signal).send(1));
    waiting.drain_and_stop();
    run(waiting.wait_for_end());
    EXPECT_EQ(trace->handled, std::vector<int>{7});
}

TEST(ActorThreads, SendersOnManyThreadsKeepTheirOwnOrder) {
    ActorSpawner spawner;
    auto recorder = spawner.block_on(spawn<Recorder>(spawner, Parent::none())).value();
    constexpr int senders = 4;
    constexpr int per_sender = 200;
    {
        // A jthread joins when it is destroyed, so past this block the sends are done and GetLog
        // goes behind them in the queue.
        std::vector<std::jthread> threads;
        for (int s = 0; s < senders; ++s) {
            threads.emplace_back([&recorder, s] {
                for (int i = 0; i < per_sender; ++i) {
                    (void)recorder.send(Recorder::Note{fmt::format("{} {}", s, i)});
                }
            });
        }
    }
    // The recorder runs on the spawner, so this loop has just the reply to wait for.
    EventLoop caller;
    const auto log = caller.block_on(recorder.call(Recorder::GetLog{})).value();
    ASSERT_EQ(log.size(), std::size_t{senders * per_sender});
    // Holds the number expected next from each sender. A log of "2 0", "0 0", "2 1" passes:
    // senders may mix, but the numbers of one sender count up without gaps.
    std::vector<int> next(senders, 0);
    for (const auto& line : log) {
        // Reading one digit is enough because there are fewer than ten senders.
        const int s = line[0] - '0';
        EXPECT_EQ(line, fmt::format("{} {}", s, next[s]++));
    }
}

} // namespace
} // namespace platform::runtime
