// What crossing between threads costs: a call to an actor on another thread and back, and values
// through a bounded queue from one thread to another.

#include "platform/runtime/actor.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/select.hpp"
#include "platform/runtime/task_handle.hpp"

#include <benchmark/benchmark.h>

namespace platform::runtime {
namespace {

class Echo {
public:
    struct Ask {
        int value;
        Reply<int> reply;
    };
    using Message = std::variant<Ask>;

    Task<ActorResult> handle(Ask request) {
        (void)std::move(request.reply).send(request.value);
        co_return ActorResult{};
    }
};

void call_round_trip_to_another_thread(benchmark::State& state) {
    ActorSpawner actor_thread;
    EventLoop caller;
    auto echo = actor_thread.block_on(spawn<Echo>(actor_thread, Parent::none())).value();
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(caller.block_on(echo.call(Echo::Ask{++value})));
    }
}
BENCHMARK(call_round_trip_to_another_thread)->UseRealTime();

constexpr int batch = 1000;

void bounded_queue_1000_values_between_threads(benchmark::State& state) {
    ActorSpawner producer_thread;
    EventLoop consumer;
    for (auto _ : state) {
        auto [sender, receiver] = make_bounded_queue<int>(128);
        auto producer =
            TaskHandle::spawn(producer_thread.executor(), [](QueueSender<int> to) -> Task<void> {
                for (int i = 0; i < batch; ++i) {
                    (void)co_await to.send(i);
                }
            }(std::move(sender)));
        benchmark::DoNotOptimize(consumer.block_on([](QueueReceiver<int> from) -> Task<long> {
            long sum = 0;
            while (auto value = co_await from.receive())
                sum += *value;
            co_return sum;
        }(std::move(receiver))));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(bounded_queue_1000_values_between_threads)->UseRealTime();

/// A wait on two queues of which one holds a value already: the other side's wait is parked and
/// then cancelled.
void select_over_two_queues_one_ready(benchmark::State& state) {
    EventLoop loop;
    auto [sender, ready] = make_bounded_queue<int>(1);
    auto [idle_sender, idle] = make_bounded_queue<int>(1);
    (void)sender.try_send(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(loop.block_on(select_in_order(ready.ready(), idle.ready())));
    }
}
BENCHMARK(select_over_two_queues_one_ready)->UseRealTime();

} // namespace
} // namespace platform::runtime
