#pragma once

#include <memory>
#include <string>

namespace corvane_ffi {

/// A named record of how far a topic stream's client has acknowledged, per author and log, as
/// the engine stores it. Immutable; a stream opened from it starts where it stands.
class Cursor {
public:
    /// The engine's cursor behind it.
    struct Engine;
    explicit Cursor(std::unique_ptr<const Engine> engine);
    ~Cursor();
    const Engine& engine() const { return *engine_; }

    /// The name under which it is stored.
    std::string name() const;

private:
    std::unique_ptr<const Engine> engine_;
};

} // namespace corvane_ffi
