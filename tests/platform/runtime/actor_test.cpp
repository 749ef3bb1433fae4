#include "platform/runtime/actor.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform::runtime {
namespace {

// Keeps a log of what it handled, so that tests can see the order.
class Recorder {
public:
    struct Note {
        std::string text;
    };
    struct GetLog {
        Reply<std::vector<std::string>> reply;
    };
    using Message = std::variant<Note, GetLog>;

    explicit Recorder(std::string first) : first_(std::move(first)) {}

    Task<ActorResult> start(ActorContext<Recorder>& context) {
        if (!first_.empty())
            (void)context.self().send(Note{first_});
        co_return ActorResult{};
    }
    Task<ActorResult> handle(Note note) {
        log_.push_back(std::move(note.text));
        co_return ActorResult{};
    }
    Task<ActorResult> handle(GetLog request) {
        (void)std::move(request.reply).send(log_);
        co_return ActorResult{};
    }

private:
    std::string first_;
    std::vector<std::string> log_;
};

TEST(Actor, HandlesMessagesInOrderWithItsOwnStartMessagesFirst) {
    EventLoop loop;
    const auto log = loop.block_on([&]() -> Task<std::vector<std::string>> {
        auto recorder = co_await spawn<Recorder>(loop, Parent::none(), std::string("from start"));
        EXPECT_TRUE(recorder.has_value());
        (void)recorder->send(Recorder::Note{"a"});
        (void)recorder->send(Recorder::Note{"b"});
        auto answer = co_await recorder->call(Recorder::GetLog{});
        co_return answer.value();
    }());
    EXPECT_EQ(log, (std::vector<std::string>{"from start", "a", "b"}));
}

} // namespace
} // namespace platform::runtime
