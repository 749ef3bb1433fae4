/*
 * Gathers node settings in an engine builder that sits in an optional behind a mutex, until the
 * start moves it out. Each setter first converts its arguments to engine types, where it needs to,
 * and then goes through `change`, which locks, checks that the builder is still usable and applies
 * one edit. `spawn` does nothing to the builder itself: it returns a future whose body empties the
 * slot through `BuilderHandOver::take` and then awaits the engine's start. Setters and hand-over
 * share the same lock and the same `refusal` check, so a setter takes effect either wholly before
 * the hand-over or not at all.
 */
#include "corvane/ffi/builder.hpp"

#include "corvane/ffi/builder_engine.hpp"
#include "corvane/ffi/future_engine.hpp"
#include "corvane/ffi/internal_failure.hpp"
#include "corvane/ffi/node_engine.hpp"
#include "corvane/ffi/values_engine.hpp"

#include <arpa/inet.h>
#include <functional>
#include <string>

namespace corvane_ffi {
namespace {

NodeBuilderError already_consumed() {
    return {NodeBuilderError::Variant::AlreadyConsumed,
            "builder was already consumed to spawn node, please create a new one"};
}

NodeBuilderError mutex_poisoned() {
    // Fixed text: callers rely on it.
    return {NodeBuilderError::Variant::MutexPoisoned, "thread holding the builder mutex panicked"};
}

NodeBuilderError address_error(std::string_view reason) {
    // Fixed text: callers rely on it.
    return {NodeBuilderError::Variant::IpAddr,
            "could not parse invalid IPv4 or v6 address: " + std::string(reason)};
}

corvane::net::MdnsDiscoveryMode engine_mode(MdnsDiscoveryMode mode) {
    switch (mode) {
    case MdnsDiscoveryMode::Disabled:
        return corvane::net::MdnsDiscoveryMode::Disabled;
    case MdnsDiscoveryMode::Passive:
        return corvane::net::MdnsDiscoveryMode::Passive;
    case MdnsDiscoveryMode::Active:
        return corvane::net::MdnsDiscoveryMode::Active;
    }
    // Reached only by a value outside the enumerators, such as 3 cast to the type. The switch has
    // no default, so a compiler can warn when an enumerator is added without a case.
    throw InternalFailure("a discovery mode of the facade has no engine counterpart");
}

corvane::node::AckPolicy engine_policy(AckPolicy policy) {
    switch (policy) {
    case AckPolicy::Explicit:
        return corvane::node::AckPolicy::Explicit;
    case AckPolicy::Automatic:
        return corvane::node::AckPolicy::Automatic;
    }
    throw InternalFailure("an acknowledgement policy of the facade has no engine counterpart");
}

/// The address's bytes in network order, if `text` is one of the family's standard forms; no
/// scope, no shortened IPv4.
template <std::size_t Size>
std::optional<std::array<unsigned char, Size>> parse_address(int family, std::string_view text) {
    std::array<unsigned char, Size> bytes{};
    const std::string terminated(text);
    if (text.find('\0') != std::string_view::npos ||
        ::inet_pton(family, terminated.c_str(), bytes.data()) != 1)
        return std::nullopt;
    return bytes;
}

/// Why the builder cannot be used, if it cannot.
std::optional<NodeBuilderError> refusal(bool poisoned, bool consumed) {
    // Poisoning is tested first, so a builder that is both poisoned and consumed reports
    // `MutexPoisoned`.
    if (poisoned)
        return mutex_poisoned();
    if (consumed)
        return already_consumed();
    return std::nullopt;
}

} // namespace

NodeBuilder::NodeBuilder() : slot_(std::make_unique<Slot>(Slot{corvane::node::NodeBuilder{}})) {}

std::shared_ptr<NodeBuilder> NodeBuilder::make() {
    // The constructor is private, which `std::make_shared` cannot reach, hence the plain `new`.
    // The object must be owned by a shared pointer, since `spawn` calls `shared_from_this`.
    return std::shared_ptr<NodeBuilder>(new NodeBuilder());
}

NodeBuilder::~NodeBuilder() = default;

template <typename Change> NodeBuilder::Changed NodeBuilder::change(Change&& apply) {
    std::lock_guard lock(mutex_);
    // Checked under the lock, so the builder cannot be handed over between this test and the edit
    // below.
    if (auto refused = refusal(poisoned_, !slot_->builder))
        return std::unexpected(*refused);
    try {
        apply(*slot_->builder);
    } catch (...) {
        // Set while the lock is still held, so the next caller sees it. The exception itself goes
        // on to this caller; later calls get the `MutexPoisoned` error instead.
        poisoned_ = true;
        throw;
    }
    return {};
}

NodeBuilder::Changed NodeBuilder::ack_policy(AckPolicy ack_policy) {
    // Converted before the lock is taken, so that a value out of range poisons nothing.
    const auto policy = engine_policy(ack_policy);
    return change([&](auto& builder) { builder.ack_policy(policy); });
}

NodeBuilder::Changed NodeBuilder::bind_ip_v4(std::string_view ip_address) {
    constexpr std::string_view reason = "invalid IPv4 address syntax";
    if (ip_address.size() > 15)
        return std::unexpected(address_error(reason));
    const auto bytes = parse_address<4>(AF_INET, ip_address);
    if (!bytes)
        return std::unexpected(address_error(reason));
    return change([&](auto& builder) { builder.bind_ip_v4(boost::asio::ip::address_v4(*bytes)); });
}

NodeBuilder::Changed NodeBuilder::bind_ip_v6(std::string_view ip_address) {
    const auto bytes = parse_address<16>(AF_INET6, ip_address);
    if (!bytes)
        return std::unexpected(address_error("invalid IPv6 address syntax"));
    return change([&](auto& builder) { builder.bind_ip_v6(boost::asio::ip::address_v6(*bytes)); });
}

NodeBuilder::Changed NodeBuilder::bind_port_v4(std::uint16_t port) {
    return change([&](auto& builder) { builder.bind_port_v4(port); });
}

NodeBuilder::Changed NodeBuilder::bind_port_v6(std::uint16_t port) {
    return change([&](auto& builder) { builder.bind_port_v6(port); });
}

NodeBuilder::Changed NodeBuilder::bootstrap(const VerifyingKey& node_id,
                                            const RelayUrl& relay_url) {
    const auto key = engine_value(node_id);
    return change([&](auto& builder) { builder.bootstrap(key, relay_url.to_str()); });
}

NodeBuilder::Changed NodeBuilder::database_url(std::string_view url) {
    return change([&](auto& builder) { builder.database_url(std::string(url)); });
}

NodeBuilder::Changed NodeBuilder::mdns_mode(MdnsDiscoveryMode mode) {
    // Converted outside `change`: a throw for an unknown mode leaves the builder usable.
    const auto engine = engine_mode(mode);
    return change([&](auto& builder) { builder.mdns_mode(engine); });
}

NodeBuilder::Changed NodeBuilder::network_id(const NetworkId& network_id) {
    const auto id = engine_value(network_id);
    return change([&](auto& builder) { builder.network_id(id); });
}

NodeBuilder::Changed NodeBuilder::relay_url(const RelayUrl& url) {
    return change([&](auto& builder) { builder.relay_url(url.to_str()); });
}

NodeBuilder::Changed NodeBuilder::signing_key(const SigningKey& signing_key) {
    auto key = engine_value(signing_key);
    // Moving the key out is fine because `change` runs the lambda at most once; if the builder is
    // refused, the key is dropped with this call.
    return change([&](auto& builder) { builder.signing_key(std::move(key)); });
}

Future<std::shared_ptr<Node>, SpawnError> NodeBuilder::spawn() {
    using Outcome = Future<std::shared_ptr<Node>, SpawnError>::Outcome;
    // The body gets the builder as a parameter, so that its frame keeps its own copy.
    return future_of<std::shared_ptr<Node>, SpawnError>(std::bind_front(
        [](std::shared_ptr<NodeBuilder> self) -> platform::runtime::Task<Outcome> {
            // The lock is held only inside `take` and is released before the `co_await` below, so
            // a setter called during the start fails at once instead of waiting.
            auto taken = BuilderHandOver::take(*self);
            // Only the message survives here: a consumed and a poisoned builder both become the
            // `NodeBuilder` variant and differ by text alone.
            if (!taken)
                co_return SpawnError{SpawnError::Variant::NodeBuilder, taken.error().message};
            co_return started(co_await std::move(*taken).spawn());
        },
        shared_from_this()));
}

platform::Result<corvane::node::NodeBuilder, NodeBuilderError>
BuilderHandOver::take(NodeBuilder& builder) {
    std::lock_guard lock(builder.mutex_);
    if (auto refused = refusal(builder.poisoned_, !builder.slot_->builder))
        return std::unexpected(*refused);
    auto taken = std::move(*builder.slot_->builder);
    // Moving from the value leaves the optional engaged, so without this reset `refusal` would let
    // later calls edit a moved-from builder.
    builder.slot_->builder.reset();
    return taken;
}

} // namespace corvane_ffi
