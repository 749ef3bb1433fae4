// The service with its sockets, inside a namespace of the test's own with loopback only.

#include "platform/dnssd/dnssd_service.hpp"
#include "platform/dnssd/test_keys.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/time.hpp"
#include "support/test_namespace.hpp"

#include <gtest/gtest.h>

namespace dnssd_test {
namespace {

using namespace platform::dnssd;
using namespace std::chrono_literals;
using platform::runtime::Task;
using test_support::inside_namespace_with_loopback;
using test_support::inside_test_namespace;
using test_support::run_current_test_in_namespace;

platform::addressing::SocketAddress at(const char* ip, std::uint16_t port) {
    return platform::addressing::SocketAddress{boost::asio::ip::make_address(ip), port};
}

// Gives an empty optional when the service does not start, so that a test can end with a plain
// false instead of unwrapping an error. Different seeds give the two services different keys,
// which is how their events are told apart.
std::optional<DnssdService> started(const platform::runtime::Executor& executor, int seed) {
    auto service =
        DnssdService::start(executor, ServiceSettings{"corvanev1", true, key_from_seed(seed)});
    if (!service)
        return std::nullopt;
    return std::move(*service);
}

TEST(DnssdService, RefusesAnInvalidServiceName) {
    // In a namespace all the same: a name wrongly taken would start multicasting.
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    platform::runtime::ActorSpawner loop;
    // Each name breaks one rule for service names: it is empty, starts or ends with a hyphen, has
    // two hyphens in a row, has no letter, holds a dot, or is 16 characters long where 15 are
    // allowed.
    for (const char* name :
         {"", "-corvane", "corvane-", "cor--vane", "1234", "a.b", "sixteen-letters0"}) {
        // The name is a parameter and not a capture, so the coroutine's frame holds its own copy.
        // The result is true only for a failure with exactly this message, so a start that fails
        // for another reason does not count as a refusal.
        const bool refused = loop.block_on([](std::string name) -> Task<bool> {
            auto service = DnssdService::start(co_await boost::asio::this_coro::executor,
                                               ServiceSettings{name, true, key_from_seed(1)});
            co_return !service && service.error().message() ==
                                      fmt::format("invalid DNS-SD service name \"{}\"", name);
        }(name));
        EXPECT_TRUE(refused) << name;
    }
}

TEST(DnssdService, TwoServicesOnLoopbackFindEachOtherAndTheQueueEndsWithTheService) {
    if (!inside_namespace_with_loopback())
        return;
    platform::runtime::ActorSpawner loop;
    const bool done = loop.block_on([]() -> Task<bool> {
        const auto executor = co_await boost::asio::this_coro::executor;
        auto a = started(executor, 1);
        auto b = started(executor, 2);
        if (!a || !b)
            co_return false;
        // Subscribed before a publishes, so the test does not depend on whether earlier
        // discoveries are replayed.
        auto heard_by_b = b->subscribe();
        const ServiceData data{{at("127.0.0.1", 4001)}, std::nullopt, "a"};
        // The second publish must fail, as port 0 cannot be reached. The comparison below with the
        // first data also shows that the refused one did not replace it.
        if (!a->publish(data) || a->publish(ServiceData{{at("127.0.0.1", 0)}}))
            co_return false;
        auto first = co_await platform::runtime::with_timeout(heard_by_b.receive(), 10s);
        // Two layers come before the event: an empty first means the time ran out, an empty *first
        // that the queue closed.
        if (!first || !*first || std::get<Discovered>(**first).announcement.data != data) {
            ADD_FAILURE() << "not discovered";
            co_return false;
        }
        // A goodbye on the way out, and the subscriber's queue closes once b has gone too.
        a.reset();
        auto gone = co_await platform::runtime::with_timeout(heard_by_b.receive(), 10s);
        if (!gone || !*gone || std::get<Expired>(**gone).key != key_from_seed(1)) {
            ADD_FAILURE() << "no goodbye";
            co_return false;
        }
        b.reset();
        auto end = co_await platform::runtime::with_timeout(heard_by_b.receive(), 10s);
        // Here the closed queue is the wanted result: end must hold a value, so the receive
        // finished in time, and that value must be empty.
        co_return end && !*end;
    }());
    EXPECT_TRUE(done);
}

} // namespace
} // namespace dnssd_test
