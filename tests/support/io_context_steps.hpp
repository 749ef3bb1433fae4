#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>

namespace test_support {

/// Runs the handlers of `context` on this thread until `condition` holds, for at most `limit`;
/// whether it holds. Once the context has run out of work nothing can change, so it returns.
inline bool run_until(boost::asio::io_context& context, const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (context.stopped())
            context.restart();
        if (context.run_one_for(std::chrono::milliseconds(10)) == 0 && context.stopped())
            return condition();
    }
    return true;
}

} // namespace test_support
