#include "corvane/net/sync/sync_poller.hpp"

#include "platform/base/error.hpp"

#include <string_view>

namespace corvane::net {
namespace {

struct NoReceiver {
    static constexpr std::string_view name = "NoReceiver";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text = "channel closed";
};
class SyncPollerError : public platform::ErrorOf<NoReceiver> {
    using ErrorOf::ErrorOf;
};

} // namespace

namespace rt = platform::runtime;

SyncPoller::SyncPoller(SyncPollerArgs args) : args_(std::move(args)) {}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncPoller::start(Context& context) -> Task<Result> {
    (void)context.self().send(PollEvents{});
    co_return Result{};
}

auto SyncPoller::handle(PollEvents) -> Task<Result> {
    // The one message runs as long as the stream: it ends only when the stream does.
    while (auto item = co_await args_.stream.next()) {
        if (!args_.events.send(*std::move(item)))
            co_return std::unexpected(rt::ActorError(SyncPollerError(NoReceiver{})));
    }
    co_return Result{};
}

} // namespace corvane::net
