/*
 * Runs one QUIC connection on top of ngtcp2. Datagrams enter through receive and leave through
 * flush, which writes packets until nothing is left or a burst is full and then sets one timer to
 * ngtcp2's next deadline; requests from the handles end in a flush as well. An end has two steps:
 * finish publishes the reason and wakes every waiter, release frees the ngtcp2 state and the
 * routes. The methods that drive ngtcp2 belong to the endpoint's I/O thread, and the mutex guards
 * what the handles read, so it is not held across calls into ngtcp2 that may run callbacks.
 */
#include "platform/quic/connection_core.hpp"

#include "platform/crypto/secure_random.hpp"
#include "platform/quic/connection_callbacks.hpp"
#include "platform/quic/endpoint_core.hpp"

#include <algorithm>
#include <bit>
#include <boost/asio/post.hpp>
#include <chrono>
#include <limits>
#include <ngtcp2/ngtcp2_crypto.h>

namespace platform::quic {

namespace {

constexpr std::size_t connection_id_length = 16;
// Datagrams stay at the size every IPv4 and IPv6 path carries; the path may change carrier
// underneath, so its size is not probed.
constexpr std::size_t datagram_size = 1200;
// A close waits at most this long for finished streams to be acknowledged.
constexpr std::uint64_t linger_bound_ns = 3'000'000'000;
// Packets written in one go before the I/O thread reads again.
constexpr int write_burst = 64;
// What a peer may make us buffer: the receive windows start at the first two sizes and grow
// with the round trip up to the next two; a reader that does not read stops the sender there.
constexpr std::uint64_t initial_stream_window = 256 * 1024;
// Four streams that fill their first windows of 256 KiB use up this 1 MiB together.
constexpr std::uint64_t initial_connection_window = 1 << 20;
constexpr std::uint64_t stream_window_bound = 8 << 20;
constexpr std::uint64_t connection_window_bound = 16 << 20;
// Streams the peer may have open at once; each closed one lets it open another.
constexpr std::uint64_t open_streams_bound = 100;
// ngtcp2 caps the reason of a CONNECTION_CLOSE; a longer one is cut to this.
constexpr std::size_t close_reason_bound = 1024;

// Milliseconds to the nanoseconds ngtcp2 counts in: 500 ms becomes 500,000,000. The duration must
// not be negative, as the result is unsigned.
std::uint64_t to_ns(std::chrono::milliseconds duration) {
    return static_cast<std::uint64_t>(duration.count()) * 1'000'000;
}

ngtcp2_cid random_cid() {
    ngtcp2_cid cid;
    cid.datalen = connection_id_length;
    crypto::secure_random_fill({cid.data, cid.datalen});
    return cid;
}

// An end that came from this side keeps its message for the stream's user; any other end, a
// timeout included, looks like a broken pipe.
runtime::StreamError stream_error_of(const ConnectionError& error) {
    if (error.is<connection_error::LocallyClosed>() || error.is<connection_error::EndpointClosed>())
        return runtime::stream_error::Failed{error.message()};
    return runtime::stream_error::BrokenPipe{};
}

} // namespace

ConnectionIdBytes bytes_of(const ngtcp2_cid& cid) {
    return {cid.data, cid.data + cid.datalen};
}

// A steady clock, because ngtcp2 needs timestamps that never run backwards. Every time handed to
// ngtcp2 and every deadline compared with its expiry must come from here.
std::uint64_t ngtcp2_now() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

ConnectionCore::ConnectionCore(EndpointCore& endpoint, const Carrier& carrier,
                               const TransportConfig& config, bool is_server)
    : endpoint_(endpoint), context_(endpoint.context()), config_(config), first_carrier_(carrier),
      labels_(!is_server), paths_(!is_server, crypto::SeededRandom::from_secure_source()) {}

ConnectionCore::~ConnectionCore() {
    // The endpoint releases every connection on its thread before it goes; this only frees
    // what a connection that never started left behind.
    if (conn_ != nullptr)
        ngtcp2_conn_del(conn_);
}

// The object is created first and set up afterwards, because set_up needs shared_from_this, which
// works only once a shared pointer owns it. The destination id is random: the client makes one up
// until the server names its own.
Result<std::shared_ptr<ConnectionCore>, std::string>
ConnectionCore::client(EndpointCore& endpoint, const Carrier& carrier,
                       const addressing::EndpointId& remote, std::vector<Alpn> alpns,
                       const TransportConfig& config) {
    auto self = std::make_shared<ConnectionCore>(endpoint, carrier, config, false);
    self->handshake_.expected_remote = remote;
    self->handshake_.offered_or_accepted = std::move(alpns);
    if (auto ok = self->set_up(random_cid(), random_cid(), nullptr, false); !ok)
        return std::unexpected(ok.error());
    return self;
}

// Here the peer's id is known from the header of its first packet: the client's source id becomes
// our destination.
Result<std::shared_ptr<ConnectionCore>, std::string>
ConnectionCore::server(EndpointCore& endpoint, const Carrier& carrier, const ngtcp2_pkt_hd& header,
                       std::vector<Alpn> accepted, const TransportConfig& config) {
    auto self = std::make_shared<ConnectionCore>(endpoint, carrier, config, true);
    self->handshake_.offered_or_accepted = std::move(accepted);
    if (auto ok = self->set_up(header.scid, random_cid(), &header, true); !ok)
        return std::unexpected(ok.error());
    // The client addresses its first packets to the id it made up; route those here too.
    self->ids_.push_back(bytes_of(header.dcid));
    endpoint.route(self->ids_.back(), self);
    return self;
}

// Builds the ngtcp2 connection, then the TLS session on it, and registers the route last, so that
// a failure leaves no route behind; the destructor frees an ngtcp2 connection created before the
// failure. A server must pass the client's header, whose version is read below.
Result<void, std::string> ConnectionCore::set_up(const ngtcp2_cid& dcid, const ngtcp2_cid& scid,
                                                 const ngtcp2_pkt_hd* client_header,
                                                 bool is_server) {
    handshake_.is_server = is_server;
    handshake_.conn_ref.get_conn = ConnectionCallbacks::get_conn;
    const auto& path = labels_.label(first_carrier_);

    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = ngtcp2_now();
    settings.max_tx_udp_payload_size = datagram_size;
    settings.no_pmtud = 1;
    // A relayed path runs over TCP, which turns every loss on the way into a delay: a controller
    // that reads delay spikes as loss shrinks its window to nothing there (300 kB took up to 26 s
    // through a relay whose link lost a fifth of its packets). One that paces by the measured rate
    // and round trip stays steady there, and on lossy direct paths too, and no slower on clean
    // ones.
    settings.cc_algo = NGTCP2_CC_ALGO_BBR;
    settings.handshake_timeout = to_ns(config_.handshake_timeout);
    settings.max_window = connection_window_bound;
    settings.max_stream_window = stream_window_bound;

    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    params.initial_max_stream_data_bidi_local = initial_stream_window;
    params.initial_max_stream_data_bidi_remote = initial_stream_window;
    params.initial_max_data = initial_connection_window;
    params.initial_max_streams_bidi = open_streams_bound;
    // The peer may open no unidirectional streams at all; only bidirectional ones are handled.
    params.initial_max_streams_uni = 0;
    params.max_idle_timeout = to_ns(config_.max_idle_timeout);
    params.active_connection_id_limit = 4;
    // The client checks this against the id it made up for its first packet, and fails the
    // handshake if they differ.
    if (client_header != nullptr)
        params.original_dcid = client_header->dcid;

    const auto callbacks = ConnectionCallbacks::table(is_server);
    const int rv = is_server
                       ? ngtcp2_conn_server_new(&conn_, &dcid, &scid, &path, client_header->version,
                                                &callbacks, &settings, &params, nullptr, this)
                       : ngtcp2_conn_client_new(&conn_, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1,
                                                &callbacks, &settings, &params, nullptr, this);
    if (rv != 0)
        return std::unexpected(std::string(ngtcp2_strerror(rv)));
    // Must be set before TLS runs, since get_conn reads the connection from the handshake state.
    handshake_.conn = conn_;
    if (config_.keep_alive_interval)
        ngtcp2_conn_set_keep_alive_timeout(conn_, to_ns(*config_.keep_alive_interval));

    auto tls = TlsSession::make(endpoint_.credentials(), handshake_);
    if (!tls)
        return std::unexpected(tls.error());
    tls_.emplace(std::move(*tls));
    ngtcp2_conn_set_tls_native_handle(conn_, tls_->get());

    timer_ = std::make_unique<boost::asio::steady_timer>(endpoint_.context());
    probe_timer_ = std::make_unique<boost::asio::steady_timer>(endpoint_.context());
    ids_.push_back(bytes_of(scid));
    // From here on datagrams can arrive for this id, so everything receive uses has to exist
    // already.
    endpoint_.route(ids_.back(), shared_from_this());
    return {};
}

// Feeds one datagram to ngtcp2, whose callbacks change the state during the call. It does not call
// flush itself.
void ConnectionCore::receive(const Carrier& carrier, ByteView datagram) {
    if (released_)
        return;
    if (ended_) {
        // In the closing period the peer's packets are answered with our close again, on the
        // first, second, fourth, eighth... of them: two closing ends would otherwise keep
        // answering each other's closes.
        ++packets_while_closing_;
        if (!close_packet_.empty() && std::has_single_bit(packets_while_closing_))
            endpoint_.send(close_carrier_, close_packet_);
        return;
    }
    ngtcp2_pkt_info info{};
    // No lock is held here: the callbacks run inside this call and take the mutex themselves.
    const int rv = ngtcp2_conn_read_pkt(conn_, &path_of(carrier), &info, datagram.data(),
                                        datagram.size(), ngtcp2_now());
    // Comes before the error is handled, so that a protocol chosen in this datagram is published
    // even if the same datagram fails the connection.
    handshake_progress();
    if (rv != 0)
        fail_from_library(rv);
}

// Publishes a server's choice as soon as it is made. A client learns it only in establish, as the
// server can still refuse until then.
void ConnectionCore::handshake_progress() {
    std::lock_guard lock(mutex);
    if (!chosen_alpn && handshake_.chosen && handshake_.is_server) {
        chosen_alpn = handshake_.chosen;
        changes.wake_all();
    }
}

// established_ is the flag the I/O side tests without the mutex; phase is the shared state the
// handles wait on.
void ConnectionCore::establish() {
    established_ = true;
    start_probing();
    std::lock_guard lock(mutex);
    // A connection already closed must not come back to life, nor one announced twice.
    if (phase != Phase::Handshaking)
        return;
    phase = Phase::Established;
    chosen_alpn = handshake_.chosen;
    remote_id = handshake_.remote_id;
    changes.wake_all();
}

// Maps an error of ngtcp2 to the reason the handles see and releases the connection in every case.
// The first three cases end silently; the last one tells the peer first.
void ConnectionCore::fail_from_library(int code) {
    // The peer has closed. Its application code is passed on as such, while a close before
    // establishment is a failed handshake: with no reason and code 376 the text reads "refused by
    // the peer (error 0x178)".
    if (code == NGTCP2_ERR_DRAINING) {
        ngtcp2_connection_close_error received;
        ngtcp2_conn_get_connection_close_error(conn_, &received);
        std::string reason(reinterpret_cast<const char*>(received.reason), received.reasonlen);
        if (received.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION)
            finish(connection_error::ApplicationClosed{received.error_code, std::move(reason)});
        else if (!established_)
            finish(connection_error::HandshakeFailed{
                reason.empty()
                    ? fmt::format("refused by the peer (error {:#x})", received.error_code)
                    : reason});
        else
            finish(connection_error::Transport{received.error_code, std::move(reason)});
        release();
        return;
    }
    if (code == NGTCP2_ERR_IDLE_CLOSE || code == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
        finish(connection_error::TimedOut{});
        release();
        return;
    }
    if (code == NGTCP2_ERR_DROP_CONN) {
        finish(connection_error::Transport{0, "dropped"});
        release();
        return;
    }
    // Our fault to report: tell the peer why, then end.
    ngtcp2_connection_close_error close_error;
    const std::string refusal = handshake_.refusal;
    // A TLS failure carries its own alert, which tells the peer more than the general library
    // error would.
    if (code == NGTCP2_ERR_CRYPTO) {
        ngtcp2_connection_close_error_set_transport_error_tls_alert(
            &close_error, ngtcp2_conn_get_tls_alert(conn_), nullptr, 0);
    } else {
        ngtcp2_connection_close_error_set_transport_error_liberr(&close_error, code, nullptr, 0);
    }
    ngtcp2_pkt_info info{};
    ngtcp2_path_storage written;
    ngtcp2_path_storage_zero(&written);
    const auto size = ngtcp2_conn_write_connection_close(
        conn_, &written.path, &info, packet_.data(), datagram_size, &close_error, ngtcp2_now());
    // Zero or a negative size means there is no packet to send; the connection ends here all the
    // same.
    if (size > 0)
        endpoint_.send(carrier_for(written.path), {packet_.data(), static_cast<std::size_t>(size)});
    if (!established_)
        finish(
            connection_error::HandshakeFailed{refusal.empty() ? ngtcp2_strerror(code) : refusal});
    else
        finish(connection_error::Transport{close_error.error_code, ngtcp2_strerror(code)});
    release();
}

// Publishes the end and fails everything that waits on the connection. The ngtcp2 state stays,
// because send_close still needs it afterwards. The first reason wins: a later call changes
// nothing the handles see.
void ConnectionCore::finish(ConnectionError reason) {
    ended_ = true;
    std::lock_guard lock(mutex);
    if (phase == Phase::Closed)
        return;
    phase = Phase::Closed;
    error = reason;
    const auto stream_failure = stream_error_of(reason);
    for (auto& [id, stream] : streams_) {
        stream->failure = stream_failure;
        stream->waiters.wake_all();
    }
    // A stream can wait here after ngtcp2 has closed it and it has left the map, so the map alone
    // would miss some. For a stream in both, setting the same failure twice does no harm.
    for (auto& stream : accepted_streams) {
        stream->failure = stream_failure;
        stream->waiters.wake_all();
    }
    changes.wake_all();
    // These opens wait for a higher stream limit that can no longer come, so they are answered
    // now.
    for (auto& reply : waiting_opens_)
        (void)std::move(reply).send(std::unexpected(reason));
    waiting_opens_.clear();
}

// Frees what the connection holds in the endpoint and in ngtcp2. It may be called repeatedly, and
// only the first call has an effect; afterwards conn_ and the timers are null, which is why the
// other methods test ended_ or released_ first.
void ConnectionCore::release() {
    if (released_)
        return;
    released_ = true;
    ended_ = true;
    // Destroying a timer cancels its wait; the handler still runs, with an error code.
    timer_.reset();
    probe_timer_.reset();
    for (auto& id : ids_)
        endpoint_.unroute(id);
    ids_.clear();
    streams_.clear();
    if (conn_ != nullptr) {
        ngtcp2_conn_del(conn_);
        conn_ = nullptr;
    }
    // Goes after the ngtcp2 connection, which was given its native handle.
    tls_.reset();
    endpoint_.released(*this);
}

// The caller holds the mutex. Requests made while one flush is pending merge into it, so ten
// writes in a row post a single flush.
void ConnectionCore::schedule_flush_locked() {
    if (write_scheduled_)
        return;
    write_scheduled_ = true;
    boost::asio::post(context_, [self = shared_from_this()] {
        {
            std::lock_guard lock(self->mutex);
            // Cleared before the flush, not after: data written while it runs then posts another
            // flush instead of being missed.
            self->write_scheduled_ = false;
        }
        self->flush();
    });
}

// ngtcp2 gets a plain pointer, so the map entry must last as long as ngtcp2 may report on the
// stream.
std::shared_ptr<StreamState> ConnectionCore::add_stream(std::int64_t id) {
    auto stream = std::make_shared<StreamState>(id, send_buffer_bytes);
    ngtcp2_conn_set_stream_user_data(conn_, id, stream.get());
    streams_.emplace(id, stream);
    return stream;
}

// Replies at once with a stream or an error, except when the peer's limit is reached: then the
// reply waits for extend_max_local_streams_bidi or for finish.
void ConnectionCore::open_stream(StreamReply reply) {
    if (ended_) {
        std::lock_guard lock(mutex);
        (void)std::move(reply).send(std::unexpected(*error));
        return;
    }
    std::int64_t id = -1;
    const int rv = ngtcp2_conn_open_bidi_stream(conn_, &id, nullptr);
    if (rv == NGTCP2_ERR_STREAM_ID_BLOCKED) {
        waiting_opens_.push_back(std::move(reply));
        return;
    }
    if (rv != 0) {
        (void)std::move(reply).send(
            std::unexpected(connection_error::Transport{0, ngtcp2_strerror(rv)}));
        return;
    }
    (void)std::move(reply).send(add_stream(id));
}

// Called for bytes the reader has consumed. They count against the stream's window and the
// connection's, so both are extended, and the flush sends the new limits to the peer, which could
// otherwise stay blocked.
void ConnectionCore::return_credit(std::int64_t stream_id, std::uint64_t credit) {
    if (ended_)
        return;
    ngtcp2_conn_extend_max_stream_offset(conn_, stream_id, credit);
    ngtcp2_conn_extend_max_offset(conn_, credit);
    flush();
}

// Asks the peer to stop sending on this stream; the flush carries the request out.
void ConnectionCore::stop_reading(std::int64_t stream_id) {
    if (ended_)
        return;
    ngtcp2_conn_shutdown_stream_read(conn_, stream_id, 0);
    flush();
}

// Takes turns among the streams, starting after the one served last, so that a busy stream cannot
// starve the rest. With streams 0, 4 and 8 and last 4, it tries 8, then 0, then 4 again. A stream
// whose data is all sent still qualifies while its finish has to go out.
std::shared_ptr<StreamState> ConnectionCore::next_stream_to_send() {
    const auto sendable = [](const StreamState& stream) {
        if (stream.send_stopped || stream.send_blocked)
            return false;
        return !stream.send.all_sent() || (stream.finish_requested && !stream.finish_sent);
    };
    std::lock_guard lock(mutex);
    for (auto at = streams_.upper_bound(last_sent_stream_); at != streams_.end(); ++at) {
        if (sendable(*at->second))
            return at->second;
    }
    for (auto& [id, stream] : streams_) {
        if (id > last_sent_stream_)
            break;
        if (sendable(*stream))
            return stream;
    }
    return nullptr;
}

// Writes one packet, with stream data when some stream has any; false when nothing was left.
bool ConnectionCore::write_one(std::uint64_t ts) {
    auto stream = next_stream_to_send();
    std::vector<ngtcp2_vec> data;
    std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_NONE;
    std::size_t offered = 0;
    if (stream) {
        std::lock_guard lock(mutex);
        // ngtcp2_vec wants a mutable pointer, though ngtcp2 only reads the data.
        for (const auto& piece : stream->send.unsent(8)) {
            data.push_back({const_cast<uint8_t*>(piece.data), piece.size});
            offered += piece.size;
        }
        // The finish is offered only if the pieces reach the end of the buffer. With 5000 bytes
        // written, 3000 sent and 1500 offered, 500 remain, so it waits for a later packet.
        if (stream->finish_requested && stream->send.sent() + offered == stream->send.end())
            flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
    }
    ngtcp2_ssize accepted = -1;
    ngtcp2_pkt_info info{};
    ngtcp2_path_storage written;
    ngtcp2_path_storage_zero(&written);
    // Called for stream -1 when no stream has data, so that acknowledgements, handshake data and
    // other frames still go out.
    const auto size = ngtcp2_conn_writev_stream(
        conn_, &written.path, &info, packet_.data(), datagram_size, &accepted, flags,
        stream ? stream->id : -1, data.data(), data.size(), ts);
    if (size < 0) {
        // The trouble concerns this stream alone. Once marked, it is passed over by
        // next_stream_to_send, and returning true lets the loop go on with the others instead of
        // ending the burst.
        if (stream && (size == NGTCP2_ERR_STREAM_DATA_BLOCKED ||
                       size == NGTCP2_ERR_STREAM_SHUT_WR || size == NGTCP2_ERR_STREAM_NOT_FOUND)) {
            std::lock_guard lock(mutex);
            if (size == NGTCP2_ERR_STREAM_DATA_BLOCKED)
                stream->send_blocked = true;
            else
                stream->send_stopped = true;
            stream->waiters.wake_all();
            return true;
        }
        fail_from_library(static_cast<int>(size));
        return false;
    }
    // A negative count means that the packet carries nothing of the stream, so its data remains
    // unsent and its turn is not used up. Zero is possible for a finish without data.
    if (stream && accepted >= 0) {
        std::lock_guard lock(mutex);
        stream->send.mark_sent(static_cast<std::size_t>(accepted));
        // ngtcp2 puts the finish into the packet only if all offered data fits: of 5000 bytes
        // offered, about one packet's worth is taken, and the finish is offered again with the
        // rest.
        if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && std::size_t(accepted) == offered)
            stream->finish_sent = true;
        stream->waiters.wake_all();
        last_sent_stream_ = stream->id;
    }
    // Nothing to send, or congestion control or pacing holds it back; the timer brings the next
    // attempt.
    if (size == 0)
        return false;
    endpoint_.send(carrier_for(written.path), {packet_.data(), static_cast<std::size_t>(size)});
    return true;
}

// Writes what ngtcp2 allows now and sets the timer for the rest. A closing connection keeps
// sending here until its finished streams are acknowledged.
void ConnectionCore::flush() {
    if (ended_)
        return;
    if (lingering_ && linger_done()) {
        send_close();
        return;
    }
    // One timestamp serves the whole burst.
    const auto ts = ngtcp2_now();
    int written = 0;
    while (written < write_burst && write_one(ts))
        ++written;
    // A failed write has released the connection, and conn_ is null then.
    if (ended_)
        return;
    // Before the handshake this would hold the handshake's packets back for pacing.
    if (established_)
        ngtcp2_conn_update_pkt_tx_time(conn_, ts);
    // A full burst is 64 packets, at most 76,800 bytes. More may be waiting, so another flush is
    // posted behind the work already queued on the I/O thread.
    if (written == write_burst) {
        std::lock_guard lock(mutex);
        schedule_flush_locked();
    }
    arm_timer();
}

// Keeps a single timer at the earlier of ngtcp2's expiry and the linger deadline. Setting a new
// time cancels the previous wait, whose handler then sees an error and does nothing.
void ConnectionCore::arm_timer() {
    if (released_ || ended_)
        return;
    std::uint64_t expiry = ngtcp2_conn_get_expiry(conn_);
    if (lingering_)
        expiry = std::min(expiry, linger_deadline_);
    // Setting the timer costs system calls; most packets leave the deadline where it was.
    if (expiry == armed_expiry_)
        return;
    armed_expiry_ = expiry;
    // The largest value is ngtcp2's way of saying that no deadline is set.
    if (expiry == std::numeric_limits<std::uint64_t>::max()) {
        timer_->cancel();
        return;
    }
    const auto now = ngtcp2_now();
    // A deadline already passed gives a wait of zero; the unsigned subtraction would otherwise
    // wrap to a huge one.
    const auto wait = std::chrono::nanoseconds(expiry > now ? expiry - now : 0);
    timer_->expires_after(wait);
    // A weak reference, so that a pending timer does not keep a dropped connection alive.
    timer_->async_wait([weak = weak_from_this()](const boost::system::error_code& failure) {
        auto self = weak.lock();
        if (!failure && self)
            self->on_timer();
    });
}

void ConnectionCore::on_timer() {
    // The timer is no longer set. Without this, arm_timer would take an unchanged deadline for an
    // armed one and never wake again.
    armed_expiry_ = 0;
    if (ended_)
        return;
    const auto now = ngtcp2_now();
    if (lingering_ && now >= linger_deadline_) {
        send_close();
        return;
    }
    // The timer may have fired for an earlier deadline that has moved since; then only the flush
    // runs, and it sets the timer anew.
    if (ngtcp2_conn_get_expiry(conn_) <= now) {
        if (int rv = ngtcp2_conn_handle_expiry(conn_, now); rv != 0) {
            fail_from_library(rv);
            return;
        }
    }
    flush();
}

// Begins an orderly close: finished streams get up to three seconds to be acknowledged, and the
// flush closes at once if there is nothing to wait for. A second close is ignored, so the first
// code and reason are the ones sent.
void ConnectionCore::close(std::uint64_t code, std::string reason) {
    if (ended_ || lingering_)
        return;
    if (reason.size() > close_reason_bound)
        reason.resize(close_reason_bound);
    close_code_ = code;
    close_reason_ = std::move(reason);
    lingering_ = true;
    linger_deadline_ = ngtcp2_now() + linger_bound_ns;
    flush();
}

// Before establishment there is no stream data worth waiting for.
bool ConnectionCore::linger_done() {
    if (!established_)
        return true;
    std::lock_guard lock(mutex);
    return std::ranges::all_of(streams_, [](const auto& entry) {
        const auto& stream = *entry.second;
        // A stream its user never finished does not delay the close. A finished one does until its
        // data is acknowledged as well as sent, since closing earlier would lose packets that need
        // resending.
        return !stream.finish_requested || stream.send_stopped ||
               (stream.finish_sent && stream.send.all_acked());
    });
}

// Writes the close packet, reports the end to the handles and then either releases at once or
// enters the closing period.
void ConnectionCore::send_close() {
    ngtcp2_connection_close_error close_error;
    ngtcp2_connection_close_error_set_application_error(
        &close_error, close_code_, reinterpret_cast<const uint8_t*>(close_reason_.data()),
        close_reason_.size());
    ngtcp2_pkt_info info{};
    ngtcp2_path_storage written;
    ngtcp2_path_storage_zero(&written);
    const auto size = ngtcp2_conn_write_connection_close(
        conn_, &written.path, &info, packet_.data(), datagram_size, &close_error, ngtcp2_now());
    finish(connection_error::LocallyClosed{});
    if (size > 0) {
        // Kept as a copy, with its carrier, for receive to send again when the peer's packets show
        // that it may have missed the close.
        close_packet_.assign(packet_.data(), packet_.data() + size);
        close_carrier_ = carrier_for(written.path);
        endpoint_.send(close_carrier_, close_packet_);
    }
    // An endpoint that closes answers no stragglers. Otherwise stay routable for three probe
    // timeouts, answering the peer's late packets with the close.
    if (endpoint_.closing()) {
        release();
        return;
    }
    // With a probe timeout of 100 ms the connection stays routable for 300 ms.
    const auto closing_period = std::chrono::nanoseconds(3 * ngtcp2_conn_get_pto(conn_));
    timer_->expires_after(closing_period);
    // A strong reference this time: the connection must live through the closing period even if no
    // handle is left. The error code is ignored because release does nothing the second time.
    timer_->async_wait(
        [self = shared_from_this()](const boost::system::error_code&) { self->release(); });
}

} // namespace platform::quic
