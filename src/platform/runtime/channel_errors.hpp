#pragma once

#include "platform/base/error.hpp"

#include <cstdint>
#include <string_view>

namespace platform::runtime {

struct SenderDropped {
    static constexpr std::string_view name = "SenderDropped";
    static constexpr std::string_view text = "the sender was dropped without sending";
};
/// A one-shot receive that can never complete.
class OneshotError : public ErrorOf<SenderDropped> {
    using ErrorOf::ErrorOf;
};

struct Lagged {
    static constexpr std::string_view name = "Lagged";
    static constexpr std::string_view text = "the receiver fell behind and missed {} values";
    std::uint64_t missed;
};
struct Closed {
    static constexpr std::string_view name = "Closed";
    static constexpr std::string_view text = "channel closed";
};
/// Why a broadcast receive gave no value: a lag notice (the receiver goes on with the oldest
/// value still held) or the end of the channel.
class BroadcastError : public ErrorOf<Lagged, Closed> {
    using ErrorOf::ErrorOf;
};

/// A watch whose sender is gone.
class WatchError : public ErrorOf<Closed> {
    using ErrorOf::ErrorOf;
};

} // namespace platform::runtime
