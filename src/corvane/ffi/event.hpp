#pragma once

#include "corvane/ffi/header.hpp"
#include "platform/base/bytes.hpp"

#include <memory>
#include <optional>

namespace corvane_ffi {

/// What the processing pipeline made of one delivered operation: the operation itself and
/// whether its stages completed or failed it. Immutable.
class Event {
public:
    /// The engine's record behind it; made only by the facade.
    struct Engine;
    explicit Event(std::unique_ptr<const Engine> engine);
    ~Event();

    /// None for an operation without a body.
    std::optional<platform::Bytes> body() const;
    std::shared_ptr<Header> header() const;
    /// Both stages, ingest and pruning, completed the operation.
    bool is_completed() const;
    /// A stage failed it. A record that a stage has not handled yet is neither.
    bool is_failed() const;

private:
    std::unique_ptr<const Engine> engine_;
};

} // namespace corvane_ffi
