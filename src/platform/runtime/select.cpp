#include "platform/runtime/select.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

namespace platform::runtime {

Task<std::size_t> select_detail::race(Task<void> first, Task<void> second) {
    using namespace boost::asio::experimental::awaitable_operators;
    co_return (co_await (std::move(first) || std::move(second))).index();
}

} // namespace platform::runtime
