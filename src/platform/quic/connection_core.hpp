#pragma once

// One QUIC connection as the I/O thread runs it. The ngtcp2 and GnuTLS state is touched on that
// thread only; what the handles share with it sits under `mutex` and is marked so below. The
// I/O thread never holds `mutex` while it calls into ngtcp2, whose callbacks take it themselves.

#include "platform/addressing/endpoint_id.hpp"
#include "platform/base/result.hpp"
#include "platform/quic/alpn.hpp"
#include "platform/quic/carrier.hpp"
#include "platform/quic/errors.hpp"
#include "platform/quic/path_choice.hpp"
#include "platform/quic/path_labels.hpp"
#include "platform/quic/probe_message.hpp"
#include "platform/quic/stream_state.hpp"
#include "platform/quic/tls_session.hpp"
#include "platform/quic/transport_config.hpp"
#include "platform/runtime/oneshot.hpp"
#include "platform/runtime/parking_lot.hpp"

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <ngtcp2/ngtcp2.h>
#include <optional>
#include <string>
#include <vector>

namespace platform::quic {

class EndpointCore;

/// Bytes of a connection id, as the endpoint's routing table keys them.
using ConnectionIdBytes = std::vector<Byte>;

class ConnectionCore : public std::enable_shared_from_this<ConnectionCore> {
public:
    enum class Phase { Handshaking, Established, Closed };
    using StreamReply =
        runtime::OneshotSender<Result<std::shared_ptr<StreamState>, ConnectionError>>;

    /// Starts a connection to `remote` over `carrier`, offering `alpns` in that order. On the
    /// I/O thread.
    static Result<std::shared_ptr<ConnectionCore>, std::string>
    client(EndpointCore& endpoint, const Carrier& carrier, const addressing::EndpointId& remote,
           std::vector<Alpn> alpns, const TransportConfig& config);
    /// Answers a client's first packet, whose header is `header`. On the I/O thread.
    static Result<std::shared_ptr<ConnectionCore>, std::string>
    server(EndpointCore& endpoint, const Carrier& carrier, const ngtcp2_pkt_hd& header,
           std::vector<Alpn> accepted, const TransportConfig& config);

    ConnectionCore(EndpointCore& endpoint, const Carrier& carrier, const TransportConfig& config,
                   bool is_server);
    ~ConnectionCore();
    ConnectionCore(const ConnectionCore&) = delete;
    ConnectionCore& operator=(const ConnectionCore&) = delete;

    // ---- I/O thread ----
    /// Feeds one datagram that `carrier` brought; the caller sends what it made afterwards
    /// with `flush`.
    void receive(const Carrier& carrier, ByteView datagram);
    /// Writes every packet the connection has ready and re-arms its timer.
    void flush();
    /// Closes after finished streams are delivered, within a bound.
    void close(std::uint64_t code, std::string reason);
    void open_stream(StreamReply reply);
    /// Hands `credit` bytes of receive window back to the peer on `stream`.
    void return_credit(std::int64_t stream_id, std::uint64_t credit);
    void stop_reading(std::int64_t stream_id);
    bool finished() const { return released_; }

    // ---- I/O thread: carriers and the search for a direct path (connection_paths.cpp) ----
    /// The key the peer proved in the handshake, once it has.
    const std::optional<addressing::EndpointId>& proven_remote() const {
        return handshake_.remote_id;
    }
    /// The carrier of the path the transport uses now.
    Carrier current_carrier() const;
    /// Direct addresses the peer may be reached at; probing them starts while the connection
    /// runs over a relay.
    void learn_peer_addresses(const std::vector<PathChoice::Address>& addresses);
    /// Whether this side moves the connection to a direct path (the client) or follows.
    bool migrates() const { return !handshake_.is_server; }
    void heard_ping(const PathChoice::Address& from);
    void heard_pong(const ProbeTransaction& transaction, const PathChoice::Address& from);
    /// The peer told us its addresses: true the first time, when ours are owed in return.
    bool owes_own_addresses() { return !std::exchange(told_own_addresses_, true); }

    // ---- any thread ----
    /// Asks the I/O thread to write, once however often it is asked before it does. Call with
    /// `mutex` held.
    void schedule_flush_locked();
    template <typename Work> void post(Work work) { boost::asio::post(context_, std::move(work)); }

    std::mutex mutex;
    runtime::ParkingLot changes;                     // guarded: handshake, accepted streams, end
    Phase phase = Phase::Handshaking;                // guarded
    std::optional<ConnectionError> error;            // guarded; set once the phase is Closed
    std::optional<Alpn> chosen_alpn;                 // guarded
    std::optional<addressing::EndpointId> remote_id; // guarded
    std::deque<std::shared_ptr<StreamState>> accepted_streams; // guarded
    bool direct_path = false;                                  // guarded

    /// The buffer each stream's writer may fill before it waits for acknowledgements.
    static constexpr std::size_t send_buffer_bytes = 1 << 20;
    /// Read bytes are handed back to the peer's window in batches of this size.
    static constexpr std::uint64_t credit_batch = 16 * 1024;

private:
    friend struct ConnectionCallbacks;

    Result<void, std::string> set_up(const ngtcp2_cid& dcid, const ngtcp2_cid& scid,
                                     const ngtcp2_pkt_hd* client_header, bool is_server);
    void fail_from_library(int code);
    void finish(ConnectionError reason);
    void release();
    void arm_timer();
    void on_timer();
    void handshake_progress();
    void establish();
    bool linger_done();
    void send_close();
    std::shared_ptr<StreamState> add_stream(std::int64_t id);
    std::shared_ptr<StreamState> next_stream_to_send();
    bool write_one(std::uint64_t ts);
    const ngtcp2_path& path_of(const Carrier& carrier);
    /// The carrier of a path the transport wrote a packet for.
    Carrier carrier_for(const ngtcp2_path& written) const;
    void path_validated(const ngtcp2_path& path, bool succeeded);
    void note_current_path();
    void start_probing();
    void arm_probe_timer();
    void on_probe_timer();

    EndpointCore& endpoint_;
    boost::asio::io_context& context_;
    TransportConfig config_;
    Carrier first_carrier_;
    PathLabels labels_;
    PathChoice paths_;
    Carrier close_carrier_;
    std::unique_ptr<boost::asio::steady_timer> probe_timer_;
    bool told_own_addresses_ = false;
    HandshakeState handshake_;
    std::optional<TlsSession> tls_;
    ngtcp2_conn* conn_ = nullptr;
    std::unique_ptr<boost::asio::steady_timer> timer_;
    std::uint64_t armed_expiry_ = 0; // the deadline the timer waits for; 0 when it waits for none
    std::vector<ConnectionIdBytes> ids_; // the ids the endpoint routes to this connection

    std::map<std::int64_t, std::shared_ptr<StreamState>> streams_;
    std::int64_t last_sent_stream_ = -1;
    std::vector<StreamReply> waiting_opens_;
    bool write_scheduled_ = false; // guarded

    bool established_ = false;
    bool ended_ = false;    // the connection has an outcome; only a close is still sent
    bool released_ = false; // the transport state is gone
    bool lingering_ = false;
    std::uint64_t close_code_ = 0;
    std::string close_reason_;
    std::uint64_t linger_deadline_ = 0;
    Bytes close_packet_;
    std::uint64_t packets_while_closing_ = 0;
    std::array<Byte, 1500> packet_{};
};

ConnectionIdBytes bytes_of(const ngtcp2_cid& cid);

/// The steady clock in nanoseconds, as ngtcp2 counts time.
std::uint64_t ngtcp2_now();

} // namespace platform::quic
