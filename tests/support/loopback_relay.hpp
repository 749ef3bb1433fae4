/*
 * Starts a relay server on the loopback address and runs its io_context on one thread until stop
 * or the destructor ends it.
 */
#pragma once

#include "platform/relay/relay_server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace test_support {

// A relay server on 127.0.0.1, on a thread of its own.
class LoopbackRelay {
public:
    LoopbackRelay() {
        // Port 0 lets the system pick a free port; the real one is read back for the URL.
        auto started = platform::relay::RelayServer::start(
            context_, {boost::asio::ip::address_v4::loopback(), 0, std::nullopt, {}, {}});
        if (!started)
            throw std::runtime_error(started.error().message());
        server_ = std::move(*started);
        url_ = "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
        thread_ = std::thread([this] { context_.run(); });
    }
    ~LoopbackRelay() { stop(); }

    const std::string& url() const { return url_; }
    /// Closes every client and waits for the server's end.
    void stop() {
        // After the first stop the thread is no longer joinable, so a second call does nothing.
        if (!thread_.joinable())
            return;
        // Posted so that the server is stopped on the thread that runs its handlers.
        boost::asio::post(context_, [this] { server_->stop(); });
        thread_.join();
        server_.reset();
    }

private:
    // Declared before the server, so it is destroyed after it.
    boost::asio::io_context context_;
    std::unique_ptr<platform::relay::RelayServer> server_;
    std::string url_;
    std::thread thread_;
};

} // namespace test_support
