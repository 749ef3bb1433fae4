#include "quillmesh/defaults.hpp"

#include "corvane/ffi/hash.hpp"
#include "corvane/ffi/identifier.hpp"
#include "platform/base/bytes.hpp"

namespace quillmesh {
namespace {

// Fixed texts: every board hashes them to meet every other, so changing one splits the users.
constexpr const char* network_seed = "quillmesh default network";
constexpr const char* topic_seed = "quillmesh default topic";

template <typename Identifier> std::string identifier_hex(const char* seed) {
    return Identifier::from_hash(*corvane_ffi::Hash::digest(platform::as_bytes(seed)))->to_hex();
}

} // namespace

std::string default_network_hex() {
    return identifier_hex<corvane_ffi::NetworkId>(network_seed);
}

std::string default_topic_hex() {
    return identifier_hex<corvane_ffi::Topic>(topic_seed);
}

} // namespace quillmesh
