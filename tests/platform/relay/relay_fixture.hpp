#pragma once

// A relay server on 127.0.0.1 with clients around it, all on one io_context that the test
// steps on its own thread.

#include "platform/crypto/ed25519.hpp"
#include "platform/relay/frame_channel.hpp"
#include "platform/relay/relay_client.hpp"
#include "platform/relay/relay_frame.hpp"
#include "platform/relay/relay_server.hpp"
#include "platform/relay/test_values.hpp"
#include "platform/runtime/task_handle.hpp"
#include "support/io_context_steps.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::relay::testing {

/// A relay client and what it heard.
struct Peer {
    explicit Peer(Byte seed) : key(key_pair(seed)) {}

    bool connected() const { return client && client->connected(); }
    /// Whether a datagram with these bytes has come, from anyone.
    bool heard(std::string_view text) const;

    crypto::Ed25519KeyPair key;
    std::vector<std::pair<crypto::Ed25519PublicKey, Bytes>> datagrams;
    std::vector<bool> connection_changes;
    std::unique_ptr<RelayClient> client; // last, so that it goes before what its handlers fill
};

/// A client written out frame by frame, for what `RelayClient` would never send: it opens a
/// WebSocket, answers the challenge with what the test makes, then writes what the test queues
/// and reads what comes. Its tasks share it with the test's `RawClientHandle`, which cancels
/// them.
class RawClient : public std::enable_shared_from_this<RawClient> {
public:
    using Answer = std::function<Bytes(const Nonce&)>;

    RawClient(boost::asio::io_context& context, std::uint16_t port);

    /// Answers the challenge with `answer`. With `pause_after_accept`, reading stops once the
    /// server has accepted, until `resume_reading`.
    void start(Answer answer, bool pause_after_accept = false);
    void resume_reading();
    void send(Bytes frame);
    std::size_t waiting() const { return outbox_.size(); }
    /// Ends the connection and cancels the tasks.
    void stop();

    bool accepted = false;
    bool ended = false;
    std::vector<RelayFrame> frames; // decoded, after the challenge

private:
    static boost::asio::awaitable<void> run(std::shared_ptr<RawClient> self, Answer answer,
                                            bool pause_after_accept);
    static boost::asio::awaitable<void> write_outbox(std::shared_ptr<RawClient> self);

    std::vector<runtime::TaskHandle> tasks_;
    std::shared_ptr<FrameChannel> channel_;
    boost::asio::steady_timer wake_writer_;
    boost::asio::steady_timer wake_reader_;
    std::deque<Bytes> outbox_;
    bool reading_paused_ = false;
};

/// The test's hold on a raw client: dropping it stops the client.
class RawClientHandle {
public:
    explicit RawClientHandle(std::shared_ptr<RawClient> client) : client_(std::move(client)) {}
    RawClientHandle(const RawClientHandle&) = delete;
    RawClientHandle& operator=(const RawClientHandle&) = delete;
    ~RawClientHandle() { client_->stop(); }

    RawClient* operator->() const { return client_.get(); }

private:
    std::shared_ptr<RawClient> client_;
};

/// The answer of a client that holds `key`.
RawClient::Answer honest_answer(const crypto::Ed25519KeyPair& key);

class RelayTest : public ::testing::Test {
protected:
    void start_server(RelayLimits limits = {}, std::optional<RelayTlsFiles> tls = std::nullopt);
    url::Url relay_url(std::string_view scheme = "http") const;
    /// A client of the server, at its http URL unless told otherwise.
    std::unique_ptr<Peer> connect_peer(Byte seed, RelayClientOptions options = {},
                                       std::optional<url::Url> at = std::nullopt);
    bool run_until(const std::function<bool()>& condition) {
        return test_support::run_until(context, condition);
    }
    /// Whether a log line has held `fragment`.
    bool logged(std::string_view fragment) const;
    RawClientHandle raw_client() {
        return RawClientHandle(std::make_shared<RawClient>(context, server->port()));
    }
    static Bytes datagram_frame(const crypto::Ed25519PublicKey& to, std::string_view text) {
        return encode_frame(SendDatagram{to, text_bytes(text)});
    }

    boost::asio::io_context context{1};
    std::vector<std::string> log;
    std::unique_ptr<RelayServer> server;
};

} // namespace platform::relay::testing
