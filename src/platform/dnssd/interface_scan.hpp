#pragma once

#include "platform/dnssd/link_interface.hpp"

#include <vector>

namespace platform::dnssd {

/// The interfaces that are up and carry multicast (loopback included), with their addresses,
/// in the order of their indices.
std::vector<LinkInterface> scan_interfaces();

} // namespace platform::dnssd
