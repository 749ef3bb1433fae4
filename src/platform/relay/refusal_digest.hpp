#pragma once

// The log lines of refused connections, summed per address, so that a peer that is refused
// again and again cannot decide how much the server writes: the first few refusals from an
// address are told in full, and the others of each interval in one line at its end. An address
// is remembered while it is refused in every interval.
//
// Threads: one, the server's.

#include "platform/relay/client_address.hpp"

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace platform::relay {

class RefusalDigest {
public:
    /// Tells `burst` refusals of an address in full, and sums the refusals of up to `addresses`
    /// addresses one by one; beyond them, together.
    RefusalDigest(std::size_t burst, std::size_t addresses)
        : burst_(burst), address_limit_(addresses) {}

    /// A refusal of a connection from `from`: whether its own line is to be logged now;
    /// otherwise it is counted.
    bool note(const ClientAddress& from);
    /// The lines that sum what was counted since the last call, which ends an `interval`.
    std::vector<std::string> sum(std::chrono::milliseconds interval);

private:
    struct Refused {
        std::size_t told = 0;
        std::size_t counted = 0;
        bool in_interval = true;
    };

    std::size_t burst_;
    std::size_t address_limit_;
    std::map<ClientAddress, Refused> refused_;
    std::size_t others_ = 0;
};

} // namespace platform::relay
