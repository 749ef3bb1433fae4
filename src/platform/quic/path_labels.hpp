#pragma once

// The made-up paths one connection shows its transport, one for each carrier it has used. The
// transport then sees a change of carrier as a change of path, validates it and starts its
// congestion control afresh: a move to a slower carrier under an unchanged path keeps the
// throughput ten to thirty times too low. A client's paths differ in their local address, since
// it is the side that migrates; a server's in their remote address, since it follows.

#include "platform/quic/carrier.hpp"

#include <array>
#include <cstdint>
#include <ngtcp2/ngtcp2.h>
#include <optional>

namespace platform::quic {

class PathLabels {
public:
    /// Labels a connection may have at once; past it the one used longest ago is relabelled.
    static constexpr std::size_t bound = 8;

    explicit PathLabels(bool client) : client_(client) {}

    /// The made-up path of `carrier`, labelled now if it had none; `current`, the path the
    /// transport uses now, is never the one relabelled.
    const ngtcp2_path& label(const Carrier& carrier, const ngtcp2_path* current = nullptr);
    /// The path of `carrier` if it has one.
    const ngtcp2_path* find(const Carrier& carrier) const;
    /// The carrier behind a path the transport hands back; nothing for one never labelled.
    std::optional<Carrier> carrier_of(const ngtcp2_path& path) const;

private:
    struct Entry {
        Carrier carrier;
        ngtcp2_path_storage storage{};
        std::uint64_t last_use = 0;
    };

    void make_path(ngtcp2_path_storage& storage);

    bool client_;
    std::array<std::optional<Entry>, bound> entries_;
    std::uint64_t uses_ = 0;
    std::uint32_t labels_made_ = 0;
};

} // namespace platform::quic
