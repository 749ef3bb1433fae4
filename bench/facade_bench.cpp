// What a client pays for the facade: one asynchronous call that does nothing, from the client's
// thread to the facade's and back, and one publish on a topic stream until the stream's callback
// has delivered it back on the facade's thread, through the forge, the run task, the pipeline
// and the delivery task. The node keeps its store in memory and binds loopback only, with local
// discovery off: run it inside a network namespace of its own all the same.

#include "corvane/ffi/builder.hpp"
#include "corvane/ffi/future_engine.hpp"
#include "corvane/ffi/node.hpp"

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>

namespace corvane_ffi {
namespace {

/// Waits for a future as a client without a run time of its own does.
template <typename T, typename E> typename Future<T, E>::Completion wait(Future<T, E> future) {
    for (;;) {
        std::promise<PollOutcome> answered;
        auto answer = answered.get_future();
        future.poll([&answered](PollOutcome outcome) { answered.set_value(outcome); });
        if (answer.get() == PollOutcome::Ready)
            return future.complete();
    }
}

void facade_call_round_trip(benchmark::State& state) {
    for (auto _ : state) {
        auto done = wait(future_of<int, std::string>(
            []() -> platform::runtime::Task<Future<int, std::string>::Outcome> { co_return 1; }));
        benchmark::DoNotOptimize(done);
    }
}
BENCHMARK(facade_call_round_trip)->UseRealTime();

class Counting : public TopicStreamCallback {
public:
    void on_event(StreamEvent) override {}
    void on_error(StreamError) override {}
    void on_operation(std::shared_ptr<ProcessedOperation>, Source) override {
        std::lock_guard lock(mutex_);
        ++delivered_;
        changed_.notify_all();
    }
    void wait_for(std::uint64_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return delivered_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t delivered_ = 0;
};

void publish_until_delivered(benchmark::State& state) {
    auto builder = NodeBuilder::make();
    (void)builder->bind_ip_v4("127.0.0.1");
    (void)builder->bind_ip_v6("::1");
    (void)builder->mdns_mode(MdnsDiscoveryMode::Disabled);
    auto started = wait(builder->spawn());
    auto* node = std::get_if<std::shared_ptr<Node>>(&started);
    if (!node) {
        state.SkipWithError("the node did not start");
        return;
    }
    auto callback = std::make_shared<Counting>();
    auto opened = wait((*node)->stream(*Topic::random(), callback));
    auto* stream = std::get_if<std::shared_ptr<TopicStream>>(&opened);
    if (!stream) {
        state.SkipWithError("the stream did not open");
        return;
    }
    const platform::Bytes message = {'{', '"', 'x', '"', ':', '1', '2', '}'};
    std::uint64_t published = 0;
    for (auto _ : state) {
        auto hash = wait((*stream)->publish(message));
        if (!std::holds_alternative<std::shared_ptr<Hash>>(hash)) {
            state.SkipWithError("a publish failed");
            return;
        }
        callback->wait_for(++published);
    }
}
BENCHMARK(publish_until_delivered)->UseRealTime();

} // namespace
} // namespace corvane_ffi
