#pragma once

// Tests that need a network run again inside namespaces they make themselves: a user, mount,
// network and process namespace (`unshare -rmnpf`). There they may add links, addresses and
// packet filters, and no packet ever reaches this machine's own interfaces. Every process
// started there ends with the re-run, also when it crashes: the kernel ends a process
// namespace's processes together with its first one.

#include "support/program.hpp"

#include <string>
#include <vector>

namespace test_support {

/// Whether this process runs inside a test namespace. A test body that needs one starts with
///
///     if (!inside_test_namespace())
///         return run_current_test_in_namespace();
bool inside_test_namespace();
/// Re-runs the current test inside a fresh namespace and fails when the re-run fails; skips it,
/// saying why, where such namespaces cannot be made.
void run_current_test_in_namespace();

/// For a test body that runs in a namespace with loopback up and needs nothing more: starts
///
///     if (!inside_namespace_with_loopback())
///         return;
///
/// False in the outer run, which only waits for the inner one.
bool inside_namespace_with_loopback();

/// The role this process plays when a test started it again in one of its hosts (see
/// Host::start_test_role); empty in the test's own process.
std::string test_role();
/// The command line that runs the current test again, alone, and the environment entry that
/// gives such a run its `role`.
std::vector<std::string> current_test_command();
std::string role_setting(const std::string& role);

/// Runs a shell command, in the current namespace unless `launch` names another; false, and a
/// test failure naming the command, when it fails.
bool run_command(const std::string& command, const Launch& launch = {});

} // namespace test_support
