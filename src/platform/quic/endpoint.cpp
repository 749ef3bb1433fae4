/*
 * Turns calls on an endpoint handle into work on the core it shares through its owner. Connecting
 * first fills in the peer's address from the lookup if needed, then posts the start to the core's
 * I/O context and awaits the reply over a oneshot; closing posts and waits the same way.
 * Connections, accepted or started, leave here wrapped in a lease that also shares the owner, so
 * dropping the endpoint handle alone does not shut the core down under them.
 */
#include "platform/quic/endpoint.hpp"

#include "platform/quic/connection_lease.hpp"
#include "platform/quic/endpoint_core.hpp"
#include "platform/runtime/time.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>

namespace platform::quic {

EndpointOwner::~EndpointOwner() {
    core->shut_down();
}

Result<Endpoint, BindError> Endpoint::bind(EndpointOptions options) {
    auto core = EndpointCore::bind({std::move(options.key_pair), options.transport,
                                    std::move(options.lookup), options.ipv4_bind, options.ipv6_bind,
                                    std::move(options.alpns), std::move(options.relays)});
    if (!core)
        return std::unexpected(core.error());
    return Endpoint(std::make_shared<EndpointOwner>(std::move(*core)));
}

const addressing::EndpointId& Endpoint::id() const {
    return owner_->core->id();
}

addressing::EndpointAddress Endpoint::address() const {
    auto own = owner_->core->own_addresses();
    return {id(), std::move(own.relay_urls), std::move(own.ip_addresses), std::move(own.custom)};
}

void Endpoint::set_alpns(std::vector<Alpn> alpns) {
    owner_->core->set_alpns(std::move(alpns));
}

runtime::Task<std::optional<Incoming>> Endpoint::accept() {
    auto connection = co_await owner_->core->next_incoming();
    if (!connection)
        co_return std::nullopt;
    co_return Incoming(std::make_shared<ConnectionLease>(owner_, std::move(connection)));
}

// Custom addresses do not count, and a relay URL counts only if the core finds a place for it. An
// address with nothing but custom entries therefore still goes to the lookup.
bool Endpoint::reachable(const addressing::EndpointAddress& address) const {
    return !address.ip_addresses.empty() ||
           std::ranges::any_of(address.relay_urls, [&](const std::string& url) {
               return owner_->core->relay_place(url).has_value();
           });
}

runtime::Task<std::optional<addressing::EndpointAddress>>
Endpoint::first_reachable(std::unique_ptr<LookupStream> answers, addressing::EndpointId id) const {
    while (auto answer = co_await answers->next()) {
        // Errors of one answer do not end the lookup; nor do answers about another id.
        if (*answer && (*answer)->address.id == id && reachable((*answer)->address))
            co_return std::move((*answer)->address);
    }
    co_return std::nullopt;
}

runtime::Task<Result<addressing::EndpointAddress, ConnectError>>
Endpoint::with_reachable_address(addressing::EndpointAddress to) {
    const auto& lookup = owner_->core->lookup();
    // Without a lookup even an unreachable address passes unchanged, leaving the core's connect to
    // decide.
    if (reachable(to) || !lookup)
        co_return to;
    // The outer optional is empty on timeout, the inner one when the answers run out without a
    // match; both become NoAddress. The limit comes from the endpoint's own transport settings,
    // not from a config passed to `connect`.
    auto found = co_await runtime::with_timeout(first_reachable(lookup->resolve(to.id), to.id),
                                                owner_->core->transport().handshake_timeout);
    if (!found || !*found)
        co_return std::unexpected(connect_error::NoAddress{to.id.to_hex()});
    auto& address = **found;
    // Adds to the caller's entries instead of replacing them.
    to.ip_addresses.insert(address.ip_addresses.begin(), address.ip_addresses.end());
    to.relay_urls.insert(address.relay_urls.begin(), address.relay_urls.end());
    to.custom.insert(address.custom.begin(), address.custom.end());
    co_return to;
}

runtime::Task<Result<Connecting, ConnectError>>
Endpoint::connect(addressing::EndpointAddress to, Alpn alpn,
                  std::optional<TransportConfig> config) {
    auto address = co_await with_reachable_address(std::move(to));
    if (!address)
        co_return std::unexpected(address.error());
    auto [sender, answer] =
        runtime::make_oneshot<Result<std::shared_ptr<ConnectionCore>, ConnectError>>();
    const auto core = owner_->core;
    const auto settings = config.value_or(core->transport());
    // The connection state must be created on the I/O thread. The handler owns everything it uses,
    // including a share of the core.
    boost::asio::post(core->context(), [core, address = std::move(*address), alpn, settings,
                                        reply = std::move(sender)]() mutable {
        (void)std::move(reply).send(core->connect(address, {alpn}, settings));
    });
    auto started = co_await answer.receive();
    // An empty answer means the reply was dropped unsent, which is distinct from the core's own
    // error below.
    if (!started)
        co_return std::unexpected(connect_error::EndpointClosed{});
    if (!*started)
        co_return std::unexpected(started->error());
    co_return Connecting(std::make_shared<ConnectionLease>(owner_, std::move(**started)));
}

runtime::Task<Result<Connecting, ConnectError>>
Endpoint::connect(addressing::EndpointId to, Alpn alpn, std::optional<TransportConfig> config) {
    // With no addresses given, `reachable` is false, so a configured lookup is always asked.
    return connect(addressing::EndpointAddress{to, {}, {}, {}}, alpn, std::move(config));
}

runtime::Task<void> Endpoint::close() {
    auto [sender, closed] = runtime::make_oneshot<bool>();
    boost::asio::post(owner_->core->context(),
                      [core = owner_->core, done = std::move(sender)]() mutable {
                          // The core takes over the sender, so the wait below lasts until it
                          // replies or drops it.
                          core->close(std::move(done));
                      });
    (void)co_await closed.receive();
}

} // namespace platform::quic
