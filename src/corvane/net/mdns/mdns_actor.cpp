/*
 * Carries node addresses between the local network's mDNS service and the address book, in both
 * directions. The Start message opens the service and the subscription to the node's own record,
 * then spawns two relay tasks that do nothing but post to the actor's mailbox. An own record is
 * packed into an announcement, with signature, timestamp and relay in its user data. A discovered
 * announcement is unpacked the same way and reaches the address book only if its signature
 * verifies under the key it was announced with.
 */
#include "corvane/net/mdns/mdns_actor.hpp"

#include "corvane/net/address_book/address_book_discovery.hpp"
#include "platform/base/hex.hpp"
#include "platform/url/url.hpp"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>

namespace corvane::net {
namespace {

using platform::dnssd::DiscoveryEvent;

// Keeps empty parts, because callers judge the format by the number of parts: "a||b" gives "a", ""
// and "b", and an empty text gives one empty part. The parts are views into text, which must
// outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// Accepts the text only if all of it is one decimal number. from_chars stops quietly at the first
// character that is no digit, so "12x" would pass as 12 without the check on end; a number too
// large for 64 bits is reported through failure.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || failure != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Reads two numbers around one slash: "1700/3" gives 1700 and 3, while "1700" and "1700/3/1" are
// refused. It has to stay in step with the text that mdns_user_data writes.
std::optional<core::HybridTimestamp> parse_timestamp(std::string_view text) {
    const auto parts = split(text, '/');
    if (parts.size() != 2)
        return std::nullopt;
    const auto micros = parse_u64(parts[0]);
    const auto counter = parse_u64(parts[1]);
    if (!micros || !counter)
        return std::nullopt;
    return core::HybridTimestamp{*micros, *counter};
}

/// Posts every discovery to the actor, and stops the actor when the events end.
platform::runtime::Task<void> relay_events(platform::runtime::QueueReceiver<DiscoveryEvent> events,
                                           platform::runtime::ActorRef<MdnsActor> actor) {
    while (auto event = co_await events.receive()) {
        if (auto* discovered = std::get_if<platform::dnssd::Discovered>(&*event)) {
            (void)actor.send(MdnsActor::Discovered{std::move(discovered->announcement)});
        }
        // An expiry tells the address book nothing: the node's record stays.
    }
    actor.stop("mdns stream stopped");
}

/// Posts every own record to the actor; ends with the subscription, which is then not polled.
platform::runtime::Task<void> relay_own_records(NodeInfoSubscription own,
                                                platform::runtime::ActorRef<MdnsActor> actor) {
    while (auto update = co_await own.receive()) {
        // An update without a value posts nothing, so the last announcement stays published.
        if (update->value)
            (void)actor.send(MdnsActor::OwnNodeInfo{*std::move(update->value)});
    }
}

} // namespace

// Joins the parts with '|' in the order in which rebuild_transport_info reads them back, two
// without a relay and three with one. Order and separator can only change in both functions
// together.
std::string mdns_user_data(const core::Signature& signature, const core::HybridTimestamp& timestamp,
                           const std::optional<std::string>& relay) {
    auto text = fmt::format("{}|{}", signature.to_hex(), timestamp.to_string());
    if (relay)
        text += "|" + *relay;
    return text;
}

// Gives up at the first required piece that is absent or malformed. A result is well formed but
// not yet verified: the caller has to check the signature before using it.
std::optional<addrs::AuthenticatedTransportInfo>
rebuild_transport_info(const platform::dnssd::Announcement& announcement) {
    if (!announcement.data.user_data)
        return std::nullopt;
    const auto parts = split(*announcement.data.user_data, '|');
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    auto signature = core::Signature::from_str(parts[0]);
    if (!signature)
        return std::nullopt;
    const auto timestamp = parse_timestamp(parts[1]);
    if (!timestamp)
        return std::nullopt;
    auto id = platform::addressing::EndpointId::from_bytes(announcement.key.bytes);
    if (!id)
        return std::nullopt;
    platform::addressing::EndpointAddress endpoint{*id, {}, {}, {}};
    // Relay URLs keep the text the node announced, which is the text it signed; they only have
    // to parse.
    if (parts.size() == 3) {
        if (!platform::url::Url::parse(parts[2]))
            return std::nullopt;
        endpoint.relay_urls.emplace(parts[2]);
    }
    if (announcement.data.relay) {
        // What no URL parses is no relay entry; the signature then tells that it was not signed.
        if (platform::url::Url::parse(*announcement.data.relay))
            endpoint.relay_urls.insert(*announcement.data.relay);
    }
    for (const auto& address : announcement.data.addresses) {
        endpoint.ip_addresses.insert({address.ip, address.port});
    }
    return addrs::AuthenticatedTransportInfo{*timestamp, *signature, {{std::move(endpoint)}}};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
MdnsActor::Task<MdnsActor::Result> MdnsActor::start(Context& context) {
    // Setup runs as the first step from the mailbox, so start itself waits for neither the service
    // nor the address book; their failures come out of the Start handler instead.
    if (auto posted = context.self().send(Start{}); !posted) {
        co_return std::unexpected(platform::runtime::ActorError(posted.error()));
    }
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
MdnsActor::Task<MdnsActor::Result> MdnsActor::handle(Start, Context& context) {
    // A passive node listens without announcing itself.
    auto service = platform::dnssd::DnssdService::start(
        context.executor(),
        {std::string(mdns_service_name), !settings_.passive, {settings_.node_id.as_bytes()}});
    if (!service)
        co_return std::unexpected(platform::runtime::ActorError(service.error()));
    auto events = service->subscribe();
    auto own = co_await settings_.address_book.watch_node_info(settings_.node_id, false);
    if (!own)
        co_return std::unexpected(platform::runtime::ActorError(own.error()));
    // Kept only once both sources are open; on the earlier returns the local service is simply
    // destroyed. It is set before the relays are spawned, since publishing needs it.
    service_.emplace(*std::move(service));
    // Two tasks on the actor's loop, one a source: neither can starve the other, and an ended
    // source is simply done.
    events_.emplace(platform::runtime::TaskHandle::spawn(
        context.executor(), relay_events(std::move(events), context.self())));
    own_records_.emplace(platform::runtime::TaskHandle::spawn(
        context.executor(), relay_own_records(*std::move(own), context.self())));
    co_return Result{};
}

MdnsActor::Task<MdnsActor::Result> MdnsActor::handle(OwnNodeInfo own) {
    const auto& transports = own.info.transports;
    if (!transports || transports->addresses().empty())
        co_return Result{};
    // Receivers verify a signature before they store anything, so a record without one is not
    // worth announcing.
    const auto* authenticated = std::get_if<addrs::AuthenticatedTransportInfo>(&*transports);
    if (authenticated == nullptr)
        co_return Result{};
    std::optional<std::string> relay;
    // The user data has room for one relay, so the first one found is taken: entries with no
    // relay, then r1 and r2, then r3 give r1.
    for (const auto& address : authenticated->addresses) {
        if (!address.endpoint.relay_urls.empty()) {
            relay = *address.endpoint.relay_urls.begin();
            break;
        }
    }
    auto user_data = mdns_user_data(authenticated->signature, authenticated->timestamp, relay);
    if (user_data.size() > mdns_user_data_limit)
        co_return Result{}; // the old announcement stays
    platform::dnssd::ServiceData data{{}, relay, std::move(user_data)};
    for (const auto& address : authenticated->addresses.front().endpoint.ip_addresses) {
        data.addresses.push_back(address);
    }
    // unique drops only neighbouring duplicates, so the sort must come first: b, a, b becomes a,
    // b, b and then a, b.
    std::ranges::sort(data.addresses);
    data.addresses.erase(std::ranges::unique(data.addresses).begin(), data.addresses.end());
    if (service_)
        (void)service_->publish(std::move(data));
    co_return Result{};
}

MdnsActor::Task<MdnsActor::Result> MdnsActor::handle(Discovered discovered) {
    auto info = rebuild_transport_info(discovered.announcement);
    if (!info)
        co_return Result{};
    // The rebuilt info holds exactly one address, so front() exists. The id is taken here because
    // info is moved away by the insert.
    const auto node_id = node_id_of(info->addresses.front().endpoint.id);
    // The check runs over the info as rebuilt, so an address or relay that differs from what the
    // node signed fails here. The announcement is then dropped without an error, like a malformed
    // one.
    if (!info->unsigned_info().verify(info->signature, node_id))
        co_return Result{};
    (void)co_await settings_.address_book.insert_transport_info(node_id, *std::move(info));
    co_return Result{};
}

} // namespace corvane::net
