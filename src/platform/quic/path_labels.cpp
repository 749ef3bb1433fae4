#include "platform/quic/path_labels.hpp"

#include <cstring>
#include <netinet/in.h>

namespace platform::quic {

namespace {

bool same_address(const ngtcp2_addr& a, const ngtcp2_addr& b) {
    return a.addrlen == b.addrlen && std::memcmp(a.addr, b.addr, a.addrlen) == 0;
}

bool same_path(const ngtcp2_path& a, const ngtcp2_path& b) {
    return same_address(a.local, b.local) && same_address(a.remote, b.remote);
}

} // namespace

void PathLabels::make_path(ngtcp2_path_storage& storage) {
    ngtcp2_path_storage_zero(&storage);
    auto* local = reinterpret_cast<sockaddr_in6*>(&storage.local_addrbuf);
    auto* remote = reinterpret_cast<sockaddr_in6*>(&storage.remote_addrbuf);
    local->sin6_family = remote->sin6_family = AF_INET6;
    // Unique local addresses that no packet ever goes to: fd00::1 here, fd00::2 there, and a
    // number of its own for each label in the side that moves. A relabelled slot gets a new
    // number, so that nothing the transport still keeps of the old path passes to the new one.
    local->sin6_addr.s6_addr[0] = remote->sin6_addr.s6_addr[0] = 0xfd;
    local->sin6_addr.s6_addr[15] = 1;
    remote->sin6_addr.s6_addr[15] = 2;
    auto* moving = client_ ? local : remote;
    const std::uint32_t number = labels_made_++;
    for (std::size_t byte = 0; byte < sizeof number; ++byte)
        moving->sin6_addr.s6_addr[14 - byte] = static_cast<std::uint8_t>(number >> (8 * byte));
    local->sin6_port = remote->sin6_port = htons(1);
    storage.path.local.addrlen = storage.path.remote.addrlen = sizeof(sockaddr_in6);
}

const ngtcp2_path* PathLabels::find(const Carrier& carrier) const {
    for (const auto& entry : entries_) {
        if (entry && entry->carrier == carrier)
            return &entry->storage.path;
    }
    return nullptr;
}

const ngtcp2_path& PathLabels::label(const Carrier& carrier, const ngtcp2_path* current) {
    ++uses_;
    std::optional<std::size_t> free_slot;
    std::optional<std::size_t> oldest;
    for (std::size_t slot = 0; slot < bound; ++slot) {
        auto& entry = entries_[slot];
        if (!entry) {
            free_slot = free_slot.value_or(slot);
            continue;
        }
        if (entry->carrier == carrier) {
            entry->last_use = uses_;
            return entry->storage.path;
        }
        const bool in_use = current != nullptr && same_path(entry->storage.path, *current);
        if (!in_use && (!oldest || entry->last_use < entries_[*oldest]->last_use))
            oldest = slot;
    }
    const std::size_t slot = free_slot.value_or(oldest.value_or(0));
    auto& entry = entries_[slot].emplace(Entry{carrier, {}, uses_});
    make_path(entry.storage);
    return entry.storage.path;
}

std::optional<Carrier> PathLabels::carrier_of(const ngtcp2_path& path) const {
    for (const auto& entry : entries_) {
        if (entry && same_path(entry->storage.path, path))
            return entry->carrier;
    }
    return std::nullopt;
}

} // namespace platform::quic
