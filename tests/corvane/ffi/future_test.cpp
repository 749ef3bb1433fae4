#include "corvane/ffi/future.hpp"
#include "corvane/ffi/future_engine.hpp"
#include "drive_future.hpp"
#include "platform/runtime/oneshot.hpp"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace corvane_ffi {
namespace {

using platform::runtime::Task;
using testing::finish;
using testing::poll_once;
using Answer = Future<int, std::string>;

TEST(FacadeFuture, TheBodyRunsFromTheFirstPollAndItsEndAsksForAnother) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto future = future_of<int, std::string>(std::bind_front(
        [](std::shared_ptr<std::atomic<bool>> ran) -> Task<Answer::Outcome> {
            *ran = true;
            co_return 42;
        },
        ran));
    EXPECT_FALSE(*ran);
    EXPECT_EQ(poll_once(future), PollOutcome::PollAgain);
    EXPECT_TRUE(*ran);
    EXPECT_EQ(poll_once(future), PollOutcome::Ready);
    EXPECT_EQ(std::get<int>(future.complete()), 42);
}

TEST(FacadeFuture, ACancelledFutureIsReadyAtOnceAndRunsNoBody) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto future = future_of<int, std::string>(std::bind_front(
        [](std::shared_ptr<std::atomic<bool>> ran) -> Task<Answer::Outcome> {
            *ran = true;
            co_return 1;
        },
        ran));
    future.cancel();
    bool ready = false;
    future.poll([&](PollOutcome outcome) { ready = outcome == PollOutcome::Ready; });
    EXPECT_TRUE(ready); // called within the poll
    EXPECT_TRUE(std::holds_alternative<Cancelled>(future.complete()));
    EXPECT_FALSE(*ran);
}

TEST(FacadeFuture, CancellingAWaitingBodyAnswersTheKeptContinuationAndDropsTheBody) {
    auto [never_sent, waited_for] = platform::runtime::make_oneshot<int>();
    auto receiver = std::make_shared<decltype(waited_for)>(std::move(waited_for));
    auto dropped = std::make_shared<std::promise<void>>();
    auto body_gone = dropped->get_future();
    auto future = future_of<int, std::string>(std::bind_front(
        [](decltype(receiver) receiver, decltype(dropped) dropped) -> Task<Answer::Outcome> {
            struct Witness {
                std::shared_ptr<std::promise<void>> dropped;
                ~Witness() { dropped->set_value(); }
            } witness{dropped};
            auto value = co_await receiver->receive();
            co_return value ? *value : -1;
        },
        receiver, dropped));
    auto answered = std::make_shared<std::promise<PollOutcome>>();
    future.poll([answered](PollOutcome outcome) { answered->set_value(outcome); });
    future.cancel();
    auto answer = answered->get_future();
    ASSERT_EQ(answer.wait_for(testing::patience), std::future_status::ready);
    EXPECT_EQ(answer.get(), PollOutcome::Ready);
    EXPECT_TRUE(std::holds_alternative<Cancelled>(future.complete()));
    // The body's frame goes at its wait point once the cancellation reaches the run time.
    EXPECT_EQ(body_gone.wait_for(testing::patience), std::future_status::ready);
}

TEST(FacadeFuture, ErrorsAndFailuresOfTheBodyComeOutAsThemselves) {
    auto refused = finish(future_of<int, std::string>(
        []() -> Task<Answer::Outcome> { co_return std::string("refused"); }));
    EXPECT_EQ(std::get<std::string>(refused), "refused");
    auto broken = finish(future_of<int, std::string>([]() -> Task<Answer::Outcome> {
        throw std::runtime_error("an invariant broke");
        co_return 0;
    }));
    ASSERT_TRUE(std::holds_alternative<InternalFailure>(broken));
    EXPECT_EQ(std::get<InternalFailure>(broken).message(), "an invariant broke");
}

/// What a callback gets when it starts a call and then waits for it: the facade's thread is the
/// one its body needs.
Task<std::string> call_from_the_facade_thread() {
    auto future = future_of<int, std::string>([]() -> Task<Answer::Outcome> { co_return 1; });
    std::vector<PollOutcome> answers;
    while (answers.empty() || answers.back() != PollOutcome::Ready)
        future.poll([&](PollOutcome outcome) { answers.push_back(outcome); });
    auto completion = future.complete();
    if (const auto* failure = std::get_if<InternalFailure>(&completion))
        co_return failure->message();
    co_return "no failure";
}

TEST(FacadeFuture, ACallOnTheFacadesOwnThreadFailsAtOnceInsteadOfWaitingForItself) {
    const auto failure = facade_runtime().block_on(call_from_the_facade_thread());
    EXPECT_NE(failure.find("the facade's own thread"), std::string::npos) << failure;
    // From any other thread the same call runs.
    EXPECT_EQ(std::get<int>(finish(
                  future_of<int, std::string>([]() -> Task<Answer::Outcome> { co_return 1; }))),
              1);
}

} // namespace
} // namespace corvane_ffi
