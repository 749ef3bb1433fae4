#pragma once

// Two-process tests: the test's own namespace is one side; the other is the same test run
// again, in another role, in a host of its own on a segment that joins the two.

#include "support/test_network.hpp"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace platform::quic::testing {

/// The address of the test's own side, and of the other side's host.
inline constexpr const char* own_address = "10.88.0.1";
inline constexpr const char* other_address = "10.88.0.2";

/// On the other side: tells the test's side `text`, a line of its own on standard output, where
/// the test framework's report goes too.
inline void answer(const std::string& text) {
    std::fputs(("answer " + text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

/// On the test's side: the current test again, as `role`, at `other_address`.
class OtherSide {
public:
    explicit OtherSide(const std::string& role) {
        auto& segment = network_.add_segment();
        segment.add_own_address(std::string(own_address) + "/24");
        auto& host = network_.add_host(role, segment, {.ipv4 = std::string(other_address) + "/24"});
        program_ = &host.start_test_role(role);
    }

    /// What the other side answered, or nothing when it did not within `limit`.
    std::optional<std::string> answer(std::chrono::milliseconds limit) {
        auto line = program_->wait_for_line("answer ", limit);
        if (line)
            line->erase(0, std::string_view("answer ").size());
        return line;
    }
    /// Waits `limit` for the other side to end; true when its test passed.
    bool succeeded(std::chrono::milliseconds limit) {
        return program_->wait_for_exit(limit) == test_support::ExitStatus::exited(0);
    }

private:
    test_support::TestNetwork network_;
    test_support::Program* program_ = nullptr;
};

} // namespace platform::quic::testing
