/*
 * Wires a subscription to bare queues and hands the caller the opposite ends, so that the caller
 * plays the driver's part.
 */
#include "platform/overlay/detached_topic.hpp"

#include "platform/overlay/driver.hpp"

namespace platform::overlay {

DetachedTopic detached_topic(std::size_t max_message_size, std::size_t capacity) {
    // Nobody serves the lease's control queue: the subscription's end tells no one.
    auto control = runtime::make_bounded_queue<gossip_detail::Control>(1).first;
    // The sender and the event stream are given this same lease, as two halves of one
    // subscription.
    auto lease = std::make_shared<gossip_detail::Lease>(std::move(control), 0);
    auto [commands_in, commands_out] =
        runtime::make_bounded_queue<gossip_detail::Command>(capacity);
    auto [events_in, events_out] = runtime::make_broadcast<Event>(capacity);
    // The neighbour snapshot starts out newly made, and nothing here fills it.
    return DetachedTopic{
        Subscription{TopicSender(std::move(commands_in), lease, max_message_size),
                     TopicEvents(std::move(events_out),
                                 std::make_shared<gossip_detail::NeighborSnapshot>(), lease)},
        std::move(commands_out), std::move(events_in)};
}

} // namespace platform::overlay
