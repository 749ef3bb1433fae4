/*
 * Three failure kinds, two of them carrying the sizes involved, are combined through `ErrorOf`
 * into one error type for the gossip layer.
 */
#pragma once

#include "platform/base/error.hpp"

#include <cstddef>
#include <string_view>

namespace platform::overlay {

namespace gossip_error {
struct Closed {
    static constexpr std::string_view name = "Closed";
    static constexpr std::string_view text = "the gossip layer has shut down";
};
// The placeholders in `text` and the fields run in the same order, the payload's size first and
// the limit second.
struct TooLarge {
    static constexpr std::string_view name = "TooLarge";
    static constexpr std::string_view text =
        "a payload of {} bytes exceeds the maximum message size of {} bytes";
    std::size_t size;
    std::size_t limit;
};
// Concerns the configured maximum itself, whereas `TooLarge` concerns one payload measured against
// it.
struct MessageSizeTooSmall {
    static constexpr std::string_view name = "MessageSizeTooSmall";
    static constexpr std::string_view text =
        "a maximum message size of {} bytes is below the least of {} bytes";
    std::size_t size;
    std::size_t least;
};
} // namespace gossip_error

class GossipError : public ErrorOf<gossip_error::Closed, gossip_error::TooLarge,
                                   gossip_error::MessageSizeTooSmall> {
public:
    using ErrorOf::ErrorOf;
};

} // namespace platform::overlay
