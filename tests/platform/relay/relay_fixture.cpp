/*
 * Starts the relay server and drives two kinds of client against it: one wraps the real client and
 * records what its handlers receive, the other speaks single frames. The raw client runs two
 * coroutines, a reader that first does the handshake and a writer that drains a queue. Calls from
 * the test change a flag or the queue and then cancel a timer to wake the coroutine waiting on it.
 * There are no locks, so everything must run on the one thread that steps the context. The server
 * must be started before its URL or port is asked for.
 */
#include "platform/relay/relay_fixture.hpp"

#include "platform/base/invariant.hpp"

#include <algorithm>

namespace platform::relay::testing {

bool Peer::heard(std::string_view text) const {
    const auto bytes = as_bytes(text);
    return std::any_of(datagrams.begin(), datagrams.end(), [&](const auto& datagram) {
        // Given both ends, std::equal compares lengths too, so "end" does not match a longer
        // datagram that begins with it.
        return std::equal(datagram.second.begin(), datagram.second.end(), bytes.begin(),
                          bytes.end());
    });
}

// The two timers serve as signals: set to the latest time point they do not expire by themselves,
// and cancelling one ends the wait on it.
RawClient::RawClient(boost::asio::io_context& context, std::uint16_t port)
    : channel_(make_dialled_channel(
          context.get_executor(), nullptr,
          DialTarget{"127.0.0.1", false, port, "127.0.0.1:" + std::to_string(port), "/"},
          {max_frame_size, std::chrono::seconds(10), std::chrono::seconds(30)})),
      wake_writer_(context, std::chrono::steady_clock::time_point::max()),
      wake_reader_(context, std::chrono::steady_clock::time_point::max()) {}

void RawClient::start(Answer answer, bool pause_after_accept) {
    // shared_from_this needs a shared_ptr to own the object already, so start cannot be called on
    // one made on the stack.
    tasks_.push_back(
        runtime::TaskHandle::spawn(wake_writer_.get_executor(),
                                   run(shared_from_this(), std::move(answer), pause_after_accept)));
}

// The coroutines each hold a shared pointer to this object, so letting go of the test's pointer
// would not end them; they have to be aborted.
void RawClient::stop() {
    channel_->abort();
    for (auto& task : tasks_)
        task.abort();
}

void RawClient::resume_reading() {
    reading_paused_ = false;
    wake_reader_.cancel();
}

// If the writer is busy, the cancel has no effect and the frame is still found, because
// write_outbox looks at the queue before it waits. Frames queued during the handshake stay here
// until the proof is written.
void RawClient::send(Bytes frame) {
    outbox_.push_back(std::move(frame));
    wake_writer_.cancel();
}

boost::asio::awaitable<void> RawClient::run(std::shared_ptr<RawClient> self, Answer answer,
                                            bool pause_after_accept) {
    // A true result from open or write means failure.
    if (co_await self->channel_->open()) {
        self->ended = true;
        co_return;
    }
    const auto challenge = co_await self->channel_->read();
    const auto frame = challenge ? decode_frame(*challenge) : Result<RelayFrame, FrameError>{};
    const auto* nonce = frame ? std::get_if<ServerChallenge>(&*frame) : nullptr;
    // The order matters: a failed read leaves only a default frame, so the read is tested first,
    // and the answer is made only from a nonce that was really received.
    if (!challenge || !nonce || co_await self->channel_->write(answer(nonce->nonce))) {
        self->ended = true;
        co_return;
    }
    // Started only now, so that no queued frame can get ahead of the proof.
    self->tasks_.push_back(
        runtime::TaskHandle::spawn(self->wake_writer_.get_executor(), write_outbox(self)));
    bool paused_once = false;
    for (;;) {
        // The flag decides, not the wake: if the wait ends while reading is still paused, the loop
        // waits again.
        while (self->reading_paused_) {
            self->wake_reader_.expires_at(std::chrono::steady_clock::time_point::max());
            co_await self->wake_reader_.async_wait(as_result);
        }
        const auto message = co_await self->channel_->read();
        if (!message)
            break;
        // A message that does not decode is skipped and reading goes on.
        if (auto received = decode_frame(*message)) {
            self->accepted = self->accepted || std::holds_alternative<ServerAccepted>(*received);
            self->frames.push_back(std::move(*received));
        }
        // The exchange runs only once the server has accepted, and lets the pause happen a single
        // time; otherwise each message after resume_reading would pause the reader again.
        if (pause_after_accept && self->accepted && !std::exchange(paused_once, true))
            self->reading_paused_ = true;
    }
    // Must be set by the time the writer wakes, or write_outbox would find an empty queue and wait
    // again.
    self->ended = true;
    self->channel_->abort();
    self->wake_writer_.cancel();
}

boost::asio::awaitable<void> RawClient::write_outbox(std::shared_ptr<RawClient> self) {
    while (!self->ended) {
        if (self->outbox_.empty()) {
            self->wake_writer_.expires_at(std::chrono::steady_clock::time_point::max());
            co_await self->wake_writer_.async_wait(as_result);
            continue;
        }
        // Taken out before the write suspends, so waiting() does not count the frame being
        // written.
        const Bytes frame = std::move(self->outbox_.front());
        self->outbox_.pop_front();
        if (co_await self->channel_->write(frame))
            break;
    }
}

RawClient::Answer honest_answer(const crypto::Ed25519KeyPair& key) {
    // Captures a copy of the key, so the answer may outlive the caller's key pair.
    return [key](const Nonce& nonce) { return encode_frame(make_proof(key, nonce)); };
}

void RelayTest::start_server(RelayLimits limits, std::optional<RelayTlsFiles> tls) {
    RelayServerSettings settings;
    settings.listen_address = boost::asio::ip::address_v4::loopback();
    settings.tls = std::move(tls);
    settings.limits = limits;
    // The handler writes to the fixture's log, which is declared before the server and therefore
    // destroyed after it.
    settings.log = [this](std::string_view line) { log.emplace_back(line); };
    auto started = RelayServer::start(context, std::move(settings));
    ASSERT_TRUE(started.has_value()) << started.error().message();
    server = std::move(*started);
}

url::Url RelayTest::relay_url(std::string_view scheme) const {
    auto parsed = url::Url::parse(std::string(scheme) +
                                  "://127.0.0.1:" + std::to_string(server->port()) + "/relay?v=1");
    if (!parsed)
        invariant_broken("the test's relay URL does not parse");
    return std::move(*parsed);
}

std::unique_ptr<Peer> RelayTest::connect_peer(Byte seed, RelayClientOptions options,
                                              std::optional<url::Url> at) {
    auto peer = std::make_unique<Peer>(seed);
    // The handlers keep this plain address; it stays valid when the returned unique_ptr is moved,
    // as the Peer itself does not move.
    auto* heard = peer.get();
    auto client = RelayClient::start(
        context, at ? *at : relay_url(), peer->key, std::move(options),
        {[heard](const crypto::Ed25519PublicKey& from, ByteView datagram) {
             heard->datagrams.emplace_back(from, Bytes(datagram.begin(), datagram.end()));
         },
         [heard](bool connected) { heard->connection_changes.push_back(connected); }});
    if (!client)
        invariant_broken(client.error().message());
    peer->client = std::move(*client);
    return peer;
}

bool RelayTest::logged(std::string_view fragment) const {
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(fragment) != std::string::npos;
    });
}

} // namespace platform::relay::testing
