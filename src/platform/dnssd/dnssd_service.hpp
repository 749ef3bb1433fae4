#pragma once

// Multicast DNS service discovery (RFC 6762, RFC 6763) for one node: it announces the node's
// addresses under a service type and reports the other nodes it hears under the same type.
//
// Threads: start the service, and call and drop it, on the loop of the executor it was started
// with; its tasks run there too.
// Subscriptions: each subscriber has a queue of `event_queue_capacity` events. A full queue holds
// the service back, so no event is lost; a dropped receiver is forgotten. When the service is
// dropped it says goodbye on every interface, and the queues close once its tasks have ended.

#include "platform/base/result.hpp"
#include "platform/dnssd/discovery_event.hpp"
#include "platform/dnssd/dnssd_error.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/task.hpp"

#include <memory>
#include <string>

namespace platform::dnssd {

constexpr std::size_t event_queue_capacity = 20;

struct ServiceSettings {
    /// The DNS-SD service name, announced as "_<name>._udp.local".
    std::string service_name;
    /// Whether the node announces itself; it hears the others either way.
    bool advertise = true;
    InstanceKey own_key;
};

class DnssdService {
public:
    /// Starts on every interface that is up and carries multicast, and follows interfaces as
    /// they come and go. Fails on an invalid service name or when interfaces cannot be watched.
    static Result<DnssdService, DnssdError> start(const runtime::Executor& executor,
                                                  ServiceSettings settings);

    DnssdService(DnssdService&&) noexcept;
    DnssdService& operator=(DnssdService&&) noexcept;
    ~DnssdService();

    /// The events from now on: discoveries and expiries of other nodes.
    runtime::QueueReceiver<DiscoveryEvent> subscribe();

    /// Announces `data` in place of what was announced before, if it differs. Fails, and the
    /// previous announcement stays, when `data` cannot be announced.
    Result<void, DnssdError> publish(ServiceData data);

private:
    struct Core;
    explicit DnssdService(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
};

} // namespace platform::dnssd
