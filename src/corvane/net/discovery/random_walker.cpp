/*
 * Paces and steers the walk over known nodes. Each message first adjusts the back-off, then waits
 * it out, and then takes one step, which either goes on from learned nodes or starts afresh from
 * the store. A step ends by posting the chosen node to the manager or by scheduling another Start,
 * so that some later message can drive the walk on.
 */
#include "corvane/net/discovery/random_walker.hpp"

#include "platform/runtime/select.hpp"
#include "platform/runtime/time.hpp"

#include <vector>

namespace corvane::net {
namespace {

using platform::runtime::Clock;
using platform::runtime::Task;

// Gives true where slept gives false, so the value alone tells which of the two ended the wait.
Task<bool> signalled(platform::runtime::WakeSignal signal) {
    co_await signal.wait();
    co_return true;
}

Task<bool> slept(Backoff::Duration delay) {
    // A delay of zero or less finishes without sleeping.
    if (delay > Backoff::Duration::zero())
        co_await platform::runtime::sleep_for(delay);
    co_return false;
}

std::vector<core::VerifyingKey> keys_of(const discovery::TransportInfoMap& infos) {
    std::vector<core::VerifyingKey> keys;
    keys.reserve(infos.size());
    for (const auto& [node_id, info] : infos)
        keys.push_back(node_id);
    return keys;
}

} // namespace

// The walk, the back-off and the waits each get the generator in the same starting state; draws by
// one do not advance the others.
RandomWalker::RandomWalker(RandomWalkerArgs args)
    : own_node_id_(args.own_node_id), store_(std::move(args.store)), reset_(std::move(args.reset)),
      manager_(std::move(args.manager)),
      walk_(args.own_node_id, args.restart_probability, args.random),
      backoff_(args.random, Clock::now()), wait_random_(args.random) {}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<RandomWalker::Result> RandomWalker::handle(Start, Context& context) {
    // Idle retries arrive here too, so each of them also resets the back-off.
    backoff_.reset(Clock::now());
    co_await wait_out_backoff();
    co_return co_await step(nullptr, context);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<RandomWalker::Result> RandomWalker::handle(SessionEnded ended, Context& context) {
    // Must come before the wait, which reads the delay this sets.
    backoff_.after_session(ended.new_transport_infos, ended.result.transport_infos.size(),
                           Clock::now());
    const bool reset = co_await wait_out_backoff();
    // A reset drops the result just received, and the walk starts afresh.
    co_return co_await step(reset ? nullptr : &ended.result, context);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<RandomWalker::Result> RandomWalker::handle(SessionFailed failed, Context& context) {
    backoff_.increase(Clock::now());
    const bool reset = co_await wait_out_backoff();
    co_return co_await step(reset || !failed.previous ? nullptr : &*failed.previous, context);
}

Task<bool> RandomWalker::wait_out_backoff() {
    auto first = co_await platform::runtime::select(signalled(reset_),
                                                    slept(backoff_.current_delay()), wait_random_);
    const bool reset = std::visit([](bool woken) { return woken; }, first);
    if (reset)
        backoff_.reset(Clock::now());
    co_return reset;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<RandomWalker::Result> RandomWalker::step(const DiscoveryResult* learned, Context& context) {
    std::optional<core::VerifyingKey> next;
    // Without a result the walk is always fresh, and should_restart is not asked.
    bool fresh = true;
    if (learned) {
        walk_.add_candidates(keys_of(learned->transport_infos));
        fresh = walk_.should_restart();
    }
    if (fresh) {
        auto start = co_await restart();
        if (!start)
            co_return std::unexpected(platform::runtime::ActorError(start.error()));
        next = *start;
    } else {
        next = walk_.pick();
    }
    if (!next) {
        // No session was requested, so no report will come back; this delayed Start is what keeps
        // the walker going.
        context.send_after(idle_retry, Start{});
        co_return Result{};
    }
    walk_.visit(*next);
    (void)manager_.send(discovery_manager_message::InitiateSession{*next, context.id()});
    co_return Result{};
}

Task<platform::Result<std::optional<core::VerifyingKey>, store::SqliteError>>
RandomWalker::restart() {
    auto known = co_await store_.on_pool(
        [](store::StoreConnection& connection) { return connection.select_all_node_infos(); });
    if (!known)
        co_return std::unexpected(known.error());
    std::vector<core::VerifyingKey> ids;
    ids.reserve(known->size());
    for (const auto& info : *known)
        ids.push_back(info.node_id);
    // Done even when a bootstrap node is returned below, so that later picks have the known nodes
    // to draw on.
    walk_.restart(ids);
    // Draws again only when the own node came up. If own and foreign nodes were equally likely, 16
    // own draws in a row would happen once in 65,536 restarts.
    for (int draw = 0; draw < max_bootstrap_draws; ++draw) {
        auto bootstrap = co_await store_.on_pool(
            [](store::StoreConnection& connection) { return connection.random_bootstrap_node(); });
        if (!bootstrap)
            co_return std::unexpected(bootstrap.error());
        // With no bootstrap node stored, the walk starts at one of the known nodes.
        if (!*bootstrap)
            co_return walk_.pick();
        if ((*bootstrap)->node_id != own_node_id_)
            co_return (*bootstrap)->node_id;
        auto count = co_await store_.on_pool(
            [](store::StoreConnection& connection) { return connection.count_bootstrap_nodes(); });
        if (!count)
            co_return std::unexpected(count.error());
        // The own node is the only bootstrap node, so drawing again would not find another.
        if (*count == 1)
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

} // namespace corvane::net
