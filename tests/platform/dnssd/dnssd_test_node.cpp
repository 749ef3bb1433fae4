// One node for the network tests: it starts the service, publishes what its arguments say and
// prints every event as a line. Commands on standard input: "publish ADDRESSES USER_DATA" and
// "quit". ADDRESSES is a comma-separated list of ip:port (IPv6 as [ip]:port), or "-" for none.
//
//   dnssd_test_node SEED ADDRESSES USER_DATA [RELAY]

#include "platform/dnssd/dnssd_service.hpp"
#include "platform/dnssd/test_keys.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"

#include <boost/asio/ip/address.hpp>
#include <cstdio>
#include <fmt/format.h>
#include <iostream>
#include <sstream>

namespace {

using namespace platform::dnssd;
using platform::runtime::Task;

// Keeps the order of the list. The last colon of an item splits off the port, so "[fd77::1]:4002"
// gives "[fd77::1]", then "fd77::1" without its brackets, and port 4002. An empty list gives no
// addresses, as "-" does. An address or port that does not parse throws.
std::vector<platform::addressing::SocketAddress> parse_addresses(const std::string& list) {
    std::vector<platform::addressing::SocketAddress> addresses;
    if (list == "-")
        return addresses;
    std::stringstream stream(list);
    std::string item;
    while (std::getline(stream, item, ',')) {
        const auto colon = item.rfind(':');
        std::string ip = item.substr(0, colon);
        if (ip.front() == '[')
            ip = ip.substr(1, ip.size() - 2);
        addresses.push_back(platform::addressing::SocketAddress{
            boost::asio::ip::make_address(ip),
            static_cast<std::uint16_t>(std::stoi(item.substr(colon + 1)))});
    }
    return addresses;
}

std::string describe(const DiscoveryEvent& event) {
    if (const auto* expired = std::get_if<Expired>(&event))
        return fmt::format("expired {}", expired->key.label());
    const auto& announcement = std::get<Discovered>(event).announcement;
    std::string addresses;
    for (const auto& address : announcement.data.addresses)
        addresses += (addresses.empty() ? "" : ",") + address.to_string();
    return fmt::format(
        "discovered {} {} {} {}", announcement.key.label(), addresses.empty() ? "-" : addresses,
        announcement.data.user_data.value_or("-"), announcement.data.relay.value_or("-"));
}

// The receiver is taken by value, so it lives in the coroutine's own frame for as long as the loop
// runs. The loop ends when receive yields nothing.
Task<void> print_events(platform::runtime::QueueReceiver<DiscoveryEvent> events) {
    while (auto event = co_await events.receive()) {
        std::fputs((describe(*event) + "\n").c_str(), stdout);
        // Standard output is fully buffered when it is a pipe; without the flush a waiting test
        // would not see the line in time.
        std::fflush(stdout);
    }
}

ServiceData service_data(const std::string& addresses, const std::string& user_data,
                         std::optional<std::string> relay) {
    return ServiceData{parse_addresses(addresses), std::move(relay), user_data};
}

// The service is used and dropped on its loop only: these run there, and `main` awaits each.

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<bool> start_printing(InstanceKey key, ServiceData data, std::optional<DnssdService>& service,
                          std::optional<platform::runtime::TaskHandle>& printer) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    const auto executor = co_await boost::asio::this_coro::executor;
    // A failed start leaves both optionals empty, and main then exits with status 1.
    auto made = DnssdService::start(executor, ServiceSettings{"corvanev1", true, key});
    if (!made)
        co_return false;
    service.emplace(std::move(*made));
    // Subscribes before the first publish below, so the printer's queue exists by the time this
    // node announces itself. It subscribes to the service in its final place, after the move into
    // the optional.
    printer.emplace(
        platform::runtime::TaskHandle::spawn(executor, print_events(service->subscribe())));
    co_return service->publish(std::move(data)).has_value();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<void> publish(DnssdService& service, ServiceData data) {
    (void)service.publish(std::move(data));
    // Makes this function a coroutine; without it the body would return no Task.
    co_return;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<void> stop(std::optional<DnssdService>& service) {
    service.reset();
    co_return;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: dnssd_test_node SEED ADDRESSES USER_DATA [RELAY]\n", stderr);
        return 2;
    }
    const InstanceKey key = dnssd_test::key_from_seed(std::stoi(argv[1]));
    std::optional<std::string> relay;
    if (argc > 4)
        relay = argv[4];
    // Declared before the service and the printer, so that it is destroyed after both.
    platform::runtime::ActorSpawner loop;
    std::optional<DnssdService> service;
    std::optional<platform::runtime::TaskHandle> printer;
    const bool started =
        loop.block_on(start_printing(key, service_data(argv[2], argv[3], relay), service, printer));
    if (!started) {
        std::fputs("the service did not start\n", stderr);
        return 1;
    }
    // Tells the test that the node has started, and under which label its peers will report it.
    std::fputs(fmt::format("key {}\n", key.label()).c_str(), stdout);
    std::fflush(stdout);
    std::string line;
    // The end of standard input stops the node just as "quit" does. Other unknown commands are
    // passed over.
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, addresses, user_data;
        // Splits at blanks, so user data given here is a single word. The relay is not part of the
        // command: every publish repeats the one from the command line.
        words >> command >> addresses >> user_data;
        if (command == "quit")
            break;
        if (command == "publish") {
            loop.block_on(publish(*service, service_data(addresses, user_data, relay)));
        }
    }
    loop.block_on(stop(service));
    return 0;
}
