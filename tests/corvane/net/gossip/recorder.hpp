#pragma once

#include "platform/runtime/actor.hpp"
#include "platform/runtime/bounded_queue.hpp"

#include <variant>

namespace corvane::net {

/// An actor that takes any message of `M` and hands it to the test, in order, so that a test
/// can stand in for a parent or a manager and wait for what reaches it.
template <typename M> class Recorder {
public:
    using Message = M;

    explicit Recorder(platform::runtime::QueueSender<M> out) : out_(std::move(out)) {}

    template <typename Kind>
    platform::runtime::Task<platform::runtime::ActorResult> handle(Kind m) {
        (void)co_await out_.send(M(std::move(m)));
        co_return platform::runtime::ActorResult{};
    }

private:
    platform::runtime::QueueSender<M> out_;
};

} // namespace corvane::net
