#pragma once

#include "platform/overlay/gossip.hpp"

#include <cstddef>

namespace platform::overlay {

/// A subscription with no layer behind it: what its handle issues arrives on `commands`, and
/// what is sent into `events` is what its stream yields, neighbour set and all. Users of the
/// layer stand in for it with this where no network is wanted.
struct DetachedTopic {
    Subscription subscription;
    runtime::QueueReceiver<gossip_detail::Command> commands;
    runtime::BroadcastSender<Event> events;
};

/// `capacity` bounds the command queue and the events kept for the stream, as the layer's
/// bounds do.
DetachedTopic detached_topic(std::size_t max_message_size, std::size_t capacity);

} // namespace platform::overlay
