// The main of every benchmark executable. It adds the floor, one strict Ed25519 verification of a
// 200-byte message, and prints after the usual report each benchmark's time as a ratio to it.
// With --benchmark_repetitions the medians are compared, which a busy machine disturbs least.
// A benchmark whose iteration does several things of one kind sets the counter "per_iteration",
// and its ratio is then given for one of them.

#include "platform/crypto/ed25519.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* floor_name = "floor_ed25519_verify";

void floor_ed25519_verify(benchmark::State& state) {
    const auto pair =
        platform::crypto::Ed25519KeyPair::from_seed(platform::crypto::SecretArray<32>({7}));
    const platform::Bytes message(200, 0x5a);
    const auto signature = pair.sign(message);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            platform::crypto::ed25519_verify(pair.public_key(), message, signature));
    }
}
BENCHMARK(floor_ed25519_verify);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (!run.error_message.empty())
                continue;
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!single && !median)
                continue;
            const auto per = run.counters.find("per_iteration");
            const double divisor = per == run.counters.end() ? 1.0 : per->second.value;
            runs_.push_back(
                {run.run_name.function_name, run.GetAdjustedRealTime() / divisor, run.time_unit});
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const Figure* floor = nullptr;
        for (const auto& figure : runs_) {
            if (figure.name == floor_name)
                floor = &figure;
        }
        if (floor == nullptr)
            return;
        const double floor_ns = in_nanoseconds(*floor, floor->real_time);
        std::printf("\nV = %.2f us (one Ed25519 verification)\n", floor_ns / 1000.0);
        std::printf("%-60s %12s %8s\n", "benchmark", "real us", "ratio V");
        for (const auto& figure : runs_) {
            const double ns = in_nanoseconds(figure, figure.real_time);
            std::printf("%-60s %12.2f %8.3f\n", figure.name.c_str(), ns / 1000.0, ns / floor_ns);
        }
    }

private:
    struct Figure {
        std::string name;
        double real_time;
        benchmark::TimeUnit unit;
    };

    static double in_nanoseconds(const Figure& figure, double value) {
        return value * 1e9 / benchmark::GetTimeUnitMultiplier(figure.unit);
    }

    std::vector<Figure> runs_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
