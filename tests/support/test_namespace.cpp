/*
 * Runs a gtest test a second time as a child under unshare, so that its body executes in fresh
 * namespaces. The outer run probes whether that is possible, starts the child with a filter for
 * the current test and a marker in its environment, and turns its exit status into its own result.
 * The child sees the marker and goes on with the body. A second variable carries a role to further
 * copies of the test.
 */
#include "support/test_namespace.hpp"

#include "platform/base/invariant.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace test_support {
namespace {

using namespace std::chrono_literals;

constexpr const char* namespace_variable = "TEST_NETWORK_NAMESPACE";
constexpr const char* role_variable = "TEST_NETWORK_ROLE";
// Commands only add links, addresses and rules; the bound keeps a broken one from hanging.
constexpr milliseconds command_limit = 30s;

bool succeeds_quietly(const std::vector<std::string>& argv) {
    Program program(argv.front(), argv);
    return program.finish(command_limit) == ExitStatus::exited(0);
}

/// Why namespaces cannot be made here, or nothing when they can.
std::optional<std::string> namespaces_unavailable() {
    // Both probes try the real thing, since a system may grant namespaces and still refuse a
    // bridge.
    if (!succeeds_quietly({"unshare", "-rmnpf", "--mount-proc", "true"}))
        return "unshare -rmnpf fails: this kernel or sandbox gives no user, network and process "
               "namespaces";
    if (!succeeds_quietly({"unshare", "-rmn", "ip", "link", "add", "b0", "type", "bridge"}))
        return "ip cannot add a bridge inside a user and network namespace";
    return std::nullopt;
}

std::string own_executable() {
    char path[4096];
    const auto length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        platform::invariant_broken("cannot read /proc/self/exe");
    // readlink adds no terminating zero, so the length bounds the string.
    return std::string(path, static_cast<std::size_t>(length));
}

} // namespace

bool inside_test_namespace() {
    return std::getenv(namespace_variable) != nullptr;
}

void run_current_test_in_namespace() {
    // The skip returns from this function alone; the test body has to return by itself.
    if (const auto reason = namespaces_unavailable())
        GTEST_SKIP() << *reason;
    auto command = current_test_command();
    // The fork makes the test the first process of its process namespace, and "--" keeps unshare
    // from reading the test's own flags.
    command.insert(command.begin(), {"unshare", "-rmnpf", "--mount-proc", "--kill-child", "--"});
    Program rerun("the test inside its namespace", command,
                  {.environment = {std::string(namespace_variable) + "=1"}, .pipe_output = false});
    EXPECT_EQ(rerun.wait(), ExitStatus::exited(0)) << "the test failed inside its namespace";
}

bool inside_namespace_with_loopback() {
    if (!inside_test_namespace()) {
        run_current_test_in_namespace();
        return false;
    }
    return run_command("ip link set lo up");
}

std::string test_role() {
    const char* role = std::getenv(role_variable);
    return role == nullptr ? std::string() : std::string(role);
}

std::vector<std::string> current_test_command() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr)
        platform::invariant_broken("current_test_command outside a test");
    return {own_executable(),
            std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
}

std::string role_setting(const std::string& role) {
    return std::string(role_variable) + "=" + role;
}

bool run_command(const std::string& command, const Launch& launch) {
    // The command reaches sh as one argument; the quotes are just for the program's displayed
    // name.
    Program shell("sh -c '" + command + "'", {"sh", "-c", command}, launch);
    const auto status = shell.finish(command_limit);
    EXPECT_EQ(status, ExitStatus::exited(0)) << command;
    return status == ExitStatus::exited(0);
}

} // namespace test_support
