// The board as its users meet it, each board a real program in a pseudo-terminal of its own:
// how long a restarted board takes to draw the cells of its store, and how long a click on one
// board takes to reach the screen of another on the same network. The benchmark runs itself in
// user, network and process namespaces of its own, as the tests do, so that the boards' nodes
// never touch this machine's interfaces.

#include "corvane/ffi/builder.hpp"
#include "corvane/ffi/callbacks.hpp"
#include "corvane/ffi/identifier.hpp"
#include "corvane/ffi/signing_key.hpp"
#include "corvane/ffi/topic_stream.hpp"
#include "quillmesh/defaults.hpp"
#include "quillmesh/facade_call.hpp"
#include "quillmesh/node_setup.hpp"
#include "quillmesh/payloads.hpp"
#include "quillmesh/settings.hpp"
#include "support/pty_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_network.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using test_support::PtyLaunch;
using test_support::PtyProgram;
using test_support::TerminalModel;

constexpr const char* namespace_variable = "TEST_NETWORK_NAMESPACE";
constexpr std::int64_t stored_cells = 100'000;
constexpr int width = 80;
constexpr int height = 24;
// The last stored cell, in a colour and at a place no other cell has.
constexpr int last_column = width - 1;
constexpr int last_row = height - 1;
constexpr std::int64_t last_color = 46;
constexpr auto patience = 300s;
const std::string block = "\u2588";

/// Runs the benchmark again inside namespaces of its own, before anything else has started.
const bool in_namespace = [] {
    if (std::getenv(namespace_variable) != nullptr)
        return true;
    std::array<char, 4096> self{};
    const auto length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::ifstream command_line("/proc/self/cmdline");
    std::vector<std::string> words = {
        "unshare",      "-rmnpf", "--mount-proc",
        "--kill-child", "--",     std::string(self.data(), static_cast<std::size_t>(length))};
    std::string word;
    std::getline(command_line, word, '\0'); // the program's own name
    while (std::getline(command_line, word, '\0'))
        words.push_back(word);
    std::vector<char*> argv;
    for (auto& each : words)
        argv.push_back(each.data());
    argv.push_back(nullptr);
    ::setenv(namespace_variable, "1", 1);
    ::execvp("unshare", argv.data());
    std::perror("unshare");
    std::_Exit(1);
}();

class Ignore : public corvane_ffi::TopicStreamCallback {
    void on_event(corvane_ffi::StreamEvent) override {}
    void on_error(corvane_ffi::StreamError) override {}
    void on_operation(std::shared_ptr<corvane_ffi::ProcessedOperation>,
                      corvane_ffi::Source) override {}
};

/// Fills the store of the board in `dir` with its own cells, as if it had drawn them: the
/// benchmark's own node under the board's key, on a network of its own and without local
/// discovery, so that nothing else takes part.
void seed_store(const std::string& dir) {
    const auto settings = quillmesh::initial_settings(dir).value();
    auto builder = corvane_ffi::NodeBuilder::make();
    (void)builder->signing_key(**corvane_ffi::SigningKey::from_hex(settings.skey));
    (void)builder->database_url(quillmesh::database_url_for(dir + "/quillmesh.db"));
    (void)builder->mdns_mode(corvane_ffi::MdnsDiscoveryMode::Disabled);
    (void)builder->network_id(*corvane_ffi::NetworkId::random());
    auto node = quillmesh::wait_for(builder->spawn()).value();
    const auto topic = corvane_ffi::Topic::from_hex(quillmesh::default_topic_hex()).value();
    auto stream = quillmesh::wait_for(node->stream_from(*topic, {corvane_ffi::StreamFrom::Start{}},
                                                        std::make_shared<Ignore>()))
                      .value();
    for (std::int64_t i = 0; i < stored_cells; ++i) {
        const bool last = i + 1 == stored_cells;
        // Every other cell lies off the last one's row.
        const quillmesh::CursorPayload cell{last ? last_column : i % width,
                                            last ? last_row : 3 + i % (height - 4),
                                            last ? last_color : 1 + i % 45};
        const auto body = quillmesh::encode_cursor(cell);
        if (!quillmesh::wait_for(stream->publish(platform::as_bytes(body))))
            std::abort();
    }
}

std::unique_ptr<PtyProgram> start_board(const std::string& dir, int network_namespace = -1) {
    return std::make_unique<PtyProgram>(
        std::vector<std::string>{QUILLMESH_PROGRAM, "-data", dir},
        PtyLaunch{.network_namespace = network_namespace, .width = width, .height = height});
}

void board_replay_of_stored_cells(benchmark::State& state) {
    if (!in_namespace)
        return;
    test_support::TempDir dir;
    test_support::run_command("ip link set lo up");
    // Seeded in a process of its own, whose node ends with it.
    const int seeder = ::fork();
    if (seeder == 0) {
        seed_store(dir.path().string());
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(seeder, &status, 0);
    if (status != 0) {
        state.SkipWithError("seeding the store failed");
        return;
    }
    const auto last_drawn = [](const TerminalModel& s) {
        const auto& cell = s.cell(last_column, last_row);
        return cell.text == block && cell.foreground == 0x7CFC00u;
    };
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto board = start_board(dir.path().string());
        if (!board->wait_until(last_drawn, patience)) {
            state.SkipWithError("the last stored cell was never drawn");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        board->type("\x03");
        board->wait_for_exit(patience);
    }
    state.counters["per_iteration"] = static_cast<double>(stored_cells);
}
BENCHMARK(board_replay_of_stored_cells)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

/// Two boards on one bridge, each in a host of its own, once both show the other online.
struct TwoBoards {
    test_support::TestNetwork network;
    test_support::TempDir left_dir;
    test_support::TempDir right_dir;
    std::unique_ptr<PtyProgram> left;
    std::unique_ptr<PtyProgram> right;
    int next_cell = 0;

    TwoBoards() {
        auto& segment = network.add_segment();
        auto& left_host = network.add_host("left", segment, {.ipv4 = "10.77.0.1/24"});
        auto& right_host = network.add_host("right", segment, {.ipv4 = "10.77.0.2/24"});
        left = start_board(left_dir.path().string(), left_host.network_namespace());
        right = start_board(right_dir.path().string(), right_host.network_namespace());
    }

    /// Whether the right board has drawn a cell of the left one.
    bool connected() {
        left->click(0, height - 1);
        return right->wait_until(
            [](const TerminalModel& s) { return s.cell(0, height - 1).text == block; }, patience);
    }
};

void board_click_to_other_screen(benchmark::State& state) {
    if (!in_namespace)
        return;
    static TwoBoards* boards = [] {
        test_support::run_command("ip link set lo up");
        return new TwoBoards;
    }();
    static const bool connected = boards->connected();
    if (!connected) {
        state.SkipWithError("the boards never met");
        return;
    }
    for (auto _ : state) {
        // A cell not drawn before, below the header and off the row that showed them connected.
        const int cell = boards->next_cell++;
        const int column = cell % width;
        const int row = 3 + cell / width % (height - 4);
        const auto start = std::chrono::steady_clock::now();
        boards->left->click(column, row);
        if (!boards->right->wait_until(
                [&](const TerminalModel& s) { return s.cell(column, row).text == block; },
                patience)) {
            state.SkipWithError("a click never arrived");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(board_click_to_other_screen)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(200)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

} // namespace
