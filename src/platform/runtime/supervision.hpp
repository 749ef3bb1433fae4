#pragma once

#include "platform/runtime/actor_errors.hpp"
#include "platform/runtime/actor_id.hpp"

#include <optional>
#include <string>
#include <variant>

namespace platform::runtime {

/// A linked child finished its start step.
struct ChildStarted {
    ActorId child;
};
/// A linked child stopped without failing, with the reason it was stopped with, if any.
struct ChildTerminated {
    ActorId child;
    std::optional<std::string> reason;
};
/// A linked child failed: a handler or its stop step returned an error.
struct ChildFailed {
    ActorId child;
    ActorError error;
};
/// The membership of a process group changed. This layer keeps no process groups and so never
/// sends it; it is part of the set because supervisors are written to ignore it explicitly.
struct GroupChanged {};

/// What a supervisor hears of its linked children, in the order it happened to each child.
using SupervisionEvent = std::variant<ChildStarted, ChildTerminated, ChildFailed, GroupChanged>;

} // namespace platform::runtime
