#pragma once

// Asynchronous counting semaphore. Permits go to waiting requests in the order they were made, a
// request for several permits holding up those behind it. It may be shared by tasks on any
// threads; a permit may be dropped on any thread. A request cancelled while it waits leaves the
// line.

#include "platform/runtime/task.hpp"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace platform::runtime {

class Semaphore;

/// Permits held from a semaphore, given back when dropped.
class Permit {
public:
    Permit(Permit&& other) noexcept;
    Permit& operator=(Permit&&) = delete;
    ~Permit();

    std::size_t count() const { return count_; }

private:
    friend class Semaphore;
    struct Shared;
    Permit(std::shared_ptr<Shared> shared, std::size_t count);

    std::shared_ptr<Shared> shared_;
    std::size_t count_;
};

/// Shared by copying: every copy hands out the same permits.
class Semaphore {
public:
    explicit Semaphore(std::size_t permits);

    Task<Permit> acquire(std::size_t count = 1) const;
    std::size_t available() const;

private:
    std::shared_ptr<Permit::Shared> shared_;
};

} // namespace platform::runtime
