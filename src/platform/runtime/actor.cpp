#include "platform/runtime/actor.hpp"

namespace platform::runtime {

std::string panic_text(const std::exception& failure) {
    // Fixed text: callers rely on it.
    return fmt::format("Actor panicked: {}", failure.what());
}

Task<bool> wait_for_ends(std::vector<AnyActor> actors, Duration limit) {
    // Waiting for each in turn under one deadline lasts as long as waiting for all side by side.
    auto all_ended = [](std::vector<AnyActor> waited) -> Task<void> {
        for (const auto& actor : waited)
            co_await actor.wait_for_end();
    };
    co_return (co_await with_timeout(all_ended(std::move(actors)), limit)).has_value();
}

} // namespace platform::runtime
