#pragma once

#include "corvane/ffi/flat_error.hpp"

#include <array>
#include <string_view>

namespace corvane_ffi {

struct SpawnErrorEnumeration {
    static constexpr std::string_view name = "SpawnError";
    enum class Variant {
        /// The store or the network did not start.
        Spawn,
        /// The builder could not hand over its settings.
        NodeBuilder,
        /// The facade's own calling failed; no start gives it.
        Rpc,
    };
    static constexpr std::array<std::string_view, 3> variant_names = {"Spawn", "NodeBuilder",
                                                                      "Rpc"};
};
/// Why a node did not start.
using SpawnError = FlatError<SpawnErrorEnumeration>;

struct NetworkErrorEnumeration {
    static constexpr std::string_view name = "NetworkError";
    enum class Variant { Network };
    static constexpr std::array<std::string_view, 1> variant_names = {"Network"};
};
/// Why a running node's network did not take a request.
using NetworkError = FlatError<NetworkErrorEnumeration>;

struct CreateStreamErrorEnumeration {
    static constexpr std::string_view name = "CreateStreamError";
    enum class Variant { CreateStream };
    static constexpr std::array<std::string_view, 1> variant_names = {"CreateStream"};
};
/// Why a topic stream or an ephemeral stream could not be opened.
using CreateStreamError = FlatError<CreateStreamErrorEnumeration>;

} // namespace corvane_ffi
