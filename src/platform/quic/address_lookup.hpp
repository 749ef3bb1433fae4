#pragma once

// How the endpoint learns other endpoints' addresses and tells the world its own.

#include "platform/addressing/endpoint_address.hpp"
#include "platform/base/error.hpp"
#include "platform/base/result.hpp"
#include "platform/runtime/task.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::quic {

namespace lookup_error {
struct Failed {
    static constexpr std::string_view name = "Failed";
    static constexpr std::string_view text = "{} lookup: {}";
    std::string provenance;
    std::string reason;
};
} // namespace lookup_error

class LookupError : public ErrorOf<lookup_error::Failed> {
public:
    using ErrorOf::ErrorOf;
};

/// One answer of a lookup: an address and the name of the service it came from.
struct LookupItem {
    addressing::EndpointAddress address;
    std::string provenance;
};

/// The answers of one lookup, as they come. The endpoint drops the stream when it has what it
/// needs, which must end the lookup's work.
class LookupStream {
public:
    virtual ~LookupStream() = default;
    /// The next answer, or nothing once the lookup has ended.
    virtual runtime::Task<std::optional<Result<LookupItem, LookupError>>> next() = 0;
};

/// The endpoint's own addresses, as it publishes them.
struct OwnAddresses {
    std::set<std::string> relay_urls;
    std::set<addressing::SocketAddress> ip_addresses;
    std::set<addressing::CustomAddress> custom;

    friend bool operator==(const OwnAddresses&, const OwnAddresses&) = default;
};

/// A service that finds addresses by endpoint id and is told of the endpoint's own.
///
/// `resolve` runs in the task of the connect call that needs it; `publish` runs as a task of its
/// own on the endpoint's I/O loop, once for each change of the own addresses, and must not block
/// that thread. Both may be called from different threads at the same time.
class AddressLookup {
public:
    virtual ~AddressLookup() = default;
    virtual std::unique_ptr<LookupStream> resolve(const addressing::EndpointId& id) = 0;
    virtual runtime::Task<void> publish(OwnAddresses own) = 0;
};

} // namespace platform::quic
