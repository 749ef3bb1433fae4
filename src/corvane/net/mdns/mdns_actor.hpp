#pragma once

#include "corvane/net/address_book/address_book.hpp"
#include "platform/dnssd/dnssd_service.hpp"
#include "platform/runtime/actor.hpp"
#include "platform/runtime/task_handle.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvane::net {

/// The service name nodes announce themselves under on the local network.
inline constexpr std::string_view mdns_service_name = "corvanev1";
/// The most user data an announcement carries.
inline constexpr std::size_t mdns_user_data_limit = 245;

/// Whether the node finds peers on its local network: not at all, by announcing itself and
/// listening (the default), or by listening only.
enum class MdnsDiscoveryMode { Disabled, Active, Passive };

struct MdnsSettings {
    AddressBook address_book;
    /// Listen without announcing.
    bool passive = false;
    core::VerifyingKey node_id;
};

/// Finds nodes on the local network by multicast DNS. Each announcement carries the signature
/// and time of the announcer's own signed addresses, so that a listener can rebuild that signed
/// information, check it, and store it in the address book as the announcer's own.
class MdnsActor {
public:
    struct Start {};
    struct OwnNodeInfo {
        addrs::NodeInfo info;
    };
    struct Discovered {
        platform::dnssd::Announcement announcement;
    };
    using Message = std::variant<Start, OwnNodeInfo, Discovered>;

    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<MdnsActor>;

    explicit MdnsActor(MdnsSettings settings) : settings_(std::move(settings)) {}

    Task<Result> start(Context& context);
    Task<Result> handle(Start start, Context& context);
    Task<Result> handle(OwnNodeInfo own);
    Task<Result> handle(Discovered discovered);

private:
    MdnsSettings settings_;
    std::optional<platform::dnssd::DnssdService> service_;
    std::optional<platform::runtime::TaskHandle> events_;
    std::optional<platform::runtime::TaskHandle> own_records_;
};

/// The user data of an announcement: the signature, "|", the timestamp, and "|" with the relay
/// URL when there is one.
std::string mdns_user_data(const core::Signature& signature, const core::HybridTimestamp& timestamp,
                           const std::optional<std::string>& relay);

/// The announcer's signed information rebuilt from what its announcement carries, if the user
/// data reads as such; the signature is not checked here.
std::optional<addrs::AuthenticatedTransportInfo>
rebuild_transport_info(const platform::dnssd::Announcement& announcement);

} // namespace corvane::net
