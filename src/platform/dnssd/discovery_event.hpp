#pragma once

#include "platform/dnssd/service_records.hpp"

#include <variant>

namespace platform::dnssd {

/// A peer was heard for the first time, or announced something other than before.
struct Discovered {
    Announcement announcement;
};

/// A peer said goodbye, or its announcement ran out without being renewed.
struct Expired {
    InstanceKey key;
};

using DiscoveryEvent = std::variant<Discovered, Expired>;

} // namespace platform::dnssd
