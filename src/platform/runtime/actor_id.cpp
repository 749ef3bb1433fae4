/*
 * Numbers actors from one atomic counter shared by all threads; the first id is 1.
 */
#include "platform/runtime/actor_id.hpp"

#include <atomic>

namespace platform::runtime {

ActorId ActorId::next() {
    static std::atomic<std::uint64_t> counter{0};
    return ActorId(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

} // namespace platform::runtime
