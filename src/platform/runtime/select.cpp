#include "platform/runtime/select.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <exception>

namespace platform::runtime {

Task<std::size_t> select_detail::race(Task<void> first, Task<void> second) {
    using namespace boost::asio::experimental::awaitable_operators;
    try {
        co_return (co_await (std::move(first) || std::move(second))).index();
    } catch (const boost::asio::multiple_exceptions& both) {
        // A cancelled select ends both sides, and Asio wraps their two cancellations in one
        // exception of its own: passed on as the first, a cancellation stays one for the owner.
        std::rethrow_exception(both.first_exception());
    }
}

} // namespace platform::runtime
