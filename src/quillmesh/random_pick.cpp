#include "quillmesh/random_pick.hpp"

#include <mutex>
#include <random>

namespace quillmesh {

std::int64_t random_key(std::int64_t count) {
    // Colours and animals need no secrecy, only an even spread; one engine serves every thread.
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::int64_t> keys(1, count);
    std::lock_guard lock(mutex);
    return keys(engine);
}

} // namespace quillmesh
