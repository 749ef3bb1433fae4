/*
 * Turns ngtcp2's events into changes of the ConnectionCore and its streams. ngtcp2 calls these
 * functions while the core is inside one of its calls, passing the core as user data and, for
 * stream events, the StreamState that add_stream attached. Whatever the handles read is changed
 * under the core's mutex, followed by a wake-up; the core must therefore not hold that mutex while
 * it calls into ngtcp2. A nonzero return makes the ngtcp2 call in progress fail, which the core
 * turns into the end of the connection.
 */
#include "platform/quic/connection_callbacks.hpp"

#include "platform/crypto/secure_random.hpp"
#include "platform/quic/endpoint_core.hpp"

#include <ngtcp2/ngtcp2_crypto.h>

namespace platform::quic {

namespace {

// Changes a stream's shared state under its connection's mutex and wakes its halves; a stream
// the connection no longer tracks is left alone.
template <typename Change> int change_stream(void* user_data, void* stream_data, Change change) {
    // The raw pointer is good as long as the core's stream map holds the stream; stream_close
    // removes the entry when ngtcp2 is done with it.
    auto* stream = static_cast<StreamState*>(stream_data);
    if (stream == nullptr)
        return 0;
    std::lock_guard lock(static_cast<ConnectionCore*>(user_data)->mutex);
    change(*stream);
    stream->waiters.wake_all();
    return 0;
}

} // namespace

ConnectionCore& ConnectionCallbacks::of(void* user_data) {
    return *static_cast<ConnectionCore*>(user_data);
}

void ConnectionCallbacks::rand(uint8_t* dest, size_t size, const ngtcp2_rand_ctx*) {
    crypto::secure_random_fill({dest, size});
}

// Makes a further id under which the peer may address this connection. It has to be routed before
// the peer uses it, and recorded in ids_ so that release can take the route away again.
int ConnectionCallbacks::new_connection_id(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token,
                                           size_t length, void* user_data) {
    auto& self = of(user_data);
    cid->datalen = length;
    crypto::secure_random_fill({cid->data, length});
    // The token lets the peer recognise a stateless reset for this id, so it must be as
    // unpredictable as the id.
    crypto::secure_random_fill({token, NGTCP2_STATELESS_RESET_TOKENLEN});
    self.ids_.push_back(bytes_of(*cid));
    self.endpoint_.route(self.ids_.back(), self.shared_from_this());
    return 0;
}

// The counterpart of new_connection_id: the id leaves both the list and the endpoint's routes, so
// datagrams sent to it no longer reach this connection.
int ConnectionCallbacks::remove_connection_id(ngtcp2_conn*, const ngtcp2_cid* cid,
                                              void* user_data) {
    auto& self = of(user_data);
    const auto id = bytes_of(*cid);
    std::erase(self.ids_, id);
    self.endpoint_.unroute(id);
    return 0;
}

// The failure returned here comes back to the core as an error of the ngtcp2 call, and
// fail_from_library then reports the refusal text as the reason of the failed handshake.
int ConnectionCallbacks::handshake_completed(ngtcp2_conn*, void* user_data) {
    auto& self = of(user_data);
    // A peer that skipped a step we rely on gets no connection out of it.
    if (!self.handshake_.chosen || !self.handshake_.remote_id) {
        self.handshake_.refusal =
            !self.handshake_.chosen ? "the peer chose no protocol" : "the peer proved no key";
        return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    // A client's handshake can still be refused by the server after this; only the
    // confirmation counts for it.
    if (self.handshake_.is_server)
        self.establish();
    return 0;
}

int ConnectionCallbacks::handshake_confirmed(ngtcp2_conn*, void* user_data) {
    auto& self = of(user_data);
    if (!self.handshake_.is_server)
        self.establish();
    return 0;
}

// add_stream comes first because it attaches the state to the stream; the data callbacks that
// follow find it there. The stream then waits in the queue that accept_bi empties.
int ConnectionCallbacks::stream_open(ngtcp2_conn* conn, int64_t stream_id, void* user_data) {
    auto& self = of(user_data);
    if (!ngtcp2_is_bidi_stream(stream_id) || ngtcp2_conn_is_local_stream(conn, stream_id))
        return 0;
    auto stream = self.add_stream(stream_id);
    std::lock_guard lock(self.mutex);
    self.accepted_streams.push_back(std::move(stream));
    self.changes.wake_all();
    return 0;
}

// Bytes are kept for the reader without returning flow-control credit, so a slow reader holds the
// sender back. Credit for kept bytes comes later through return_credit.
int ConnectionCallbacks::recv_stream_data(ngtcp2_conn* conn, uint32_t flags, int64_t stream_id,
                                          uint64_t, const uint8_t* data, size_t size,
                                          void* user_data, void* stream_data) {
    auto& self = of(user_data);
    auto* stream = static_cast<StreamState*>(stream_data);
    if (stream == nullptr)
        return 0;
    bool discard = false;
    {
        std::lock_guard lock(self.mutex);
        discard = stream->read_stopped;
        if (!discard)
            stream->receive.append({data, size});
        // The end of the stream is noted even when its bytes are discarded, otherwise stream_close
        // would take the stream for a reset one.
        if (flags & NGTCP2_STREAM_DATA_FLAG_FIN)
            stream->peer_finished = true;
        stream->waiters.wake_all();
    }
    if (discard) {
        // Nobody will read these bytes, so their credit goes back at once: 1000 discarded bytes
        // reopen both the stream's and the connection's window by 1000. Without the second call,
        // abandoned streams would use up the window all streams share.
        ngtcp2_conn_extend_max_stream_offset(conn, stream_id, size);
        ngtcp2_conn_extend_max_offset(conn, size);
    }
    return 0;
}

// ngtcp2 reports a range, while the send buffer takes the end of what is acknowledged: offset 3000
// with size 1200 becomes 4200.
int ConnectionCallbacks::acked_stream_data_offset(ngtcp2_conn*, int64_t, uint64_t offset,
                                                  uint64_t size, void* user_data,
                                                  void* stream_data) {
    return change_stream(user_data, stream_data,
                         [&](StreamState& stream) { stream.send.acknowledge(offset + size); });
}

// Undoes the mark write_one sets when the peer's stream window is full, which makes the stream
// eligible for sending again.
int ConnectionCallbacks::extend_max_stream_data(ngtcp2_conn*, int64_t, uint64_t, void* user_data,
                                                void* stream_data) {
    return change_stream(user_data, stream_data,
                         [](StreamState& stream) { stream.send_blocked = false; });
}

int ConnectionCallbacks::stream_reset(ngtcp2_conn*, int64_t, uint64_t, uint64_t, void* user_data,
                                      void* stream_data) {
    return change_stream(user_data, stream_data,
                         [](StreamState& stream) { stream.peer_reset = true; });
}

// Settles both directions for halves that may still be waiting. Without the peer's finish the
// reading side counts as reset, and without our own finish sent the sending side counts as
// stopped.
int ConnectionCallbacks::stream_close(ngtcp2_conn* conn, uint32_t, int64_t stream_id, uint64_t,
                                      void* user_data, void* stream_data) {
    auto& self = of(user_data);
    if (auto* stream = static_cast<StreamState*>(stream_data)) {
        std::lock_guard lock(self.mutex);
        if (!stream->peer_finished)
            stream->peer_reset = true;
        stream->send_stopped = stream->send_stopped || !stream->finish_sent;
        stream->waiters.wake_all();
    }
    // Drops the core's reference only; the accept queue and the stream halves can still share the
    // state.
    self.streams_.erase(stream_id);
    // Only a stream the peer opened counts against the limit we gave it, so only its closing
    // allows one more.
    if (!ngtcp2_conn_is_local_stream(conn, stream_id))
        ngtcp2_conn_extend_max_streams_bidi(conn, 1);
    return 0;
}

// Retries the opens that were blocked by the peer's limit. The list is emptied first because
// open_stream puts a request back when it is still blocked: with three waiting and room for one,
// the first gets its stream and the other two queue again in their order.
int ConnectionCallbacks::extend_max_local_streams_bidi(ngtcp2_conn*, uint64_t, void* user_data) {
    auto& self = of(user_data);
    auto waiting = std::move(self.waiting_opens_);
    self.waiting_opens_.clear();
    for (auto& reply : waiting)
        self.open_stream(std::move(reply));
    return 0;
}

// An aborted validation counts as unsuccessful, just like a failed one.
int ConnectionCallbacks::path_validation(ngtcp2_conn*, uint32_t, const ngtcp2_path* path,
                                         ngtcp2_path_validation_result result, void* user_data) {
    of(user_data).path_validated(*path, result == NGTCP2_PATH_VALIDATION_RESULT_SUCCESS);
    return 0;
}

// The TLS helper's reference carries the HandshakeState here, not the ConnectionCore that the
// other callbacks get; casting it through of() would be wrong.
ngtcp2_conn* ConnectionCallbacks::get_conn(ngtcp2_crypto_conn_ref* ref) {
    return static_cast<HandshakeState*>(ref->user_data)->conn;
}

// Value initialisation leaves unused callbacks null, which ngtcp2 takes as not provided. The two
// sides differ in how the first keys are derived and in the retry, which only a client can
// receive.
ngtcp2_callbacks ConnectionCallbacks::table(bool is_server) {
    ngtcp2_callbacks callbacks{};
    if (is_server) {
        callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
    } else {
        callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
        callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
    }
    callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
    callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
    callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
    callbacks.update_key = ngtcp2_crypto_update_key_cb;
    callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    callbacks.rand = rand;
    callbacks.get_new_connection_id = new_connection_id;
    callbacks.remove_connection_id = remove_connection_id;
    callbacks.handshake_completed = handshake_completed;
    callbacks.handshake_confirmed = handshake_confirmed;
    callbacks.stream_open = stream_open;
    callbacks.recv_stream_data = recv_stream_data;
    callbacks.acked_stream_data_offset = acked_stream_data_offset;
    callbacks.extend_max_stream_data = extend_max_stream_data;
    callbacks.stream_reset = stream_reset;
    callbacks.stream_close = stream_close;
    callbacks.extend_max_local_streams_bidi = extend_max_local_streams_bidi;
    callbacks.path_validation = path_validation;
    return callbacks;
}

} // namespace platform::quic
