/*
 * Declares the functions through which ngtcp2 reports to a ConnectionCore, gathered in one struct
 * so that a single friend declaration opens the core's private state to them. The table function
 * assembles them, with ngtcp2's own crypto helpers, into the set a new connection is created with.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

namespace platform::quic {

// A forward declaration is enough, since the header names the core only by reference.
class ConnectionCore;

/// ngtcp2's callbacks, a friend of the connection. Each finds its connection in the user data and
/// takes the mutex only for the shared state it changes.
struct ConnectionCallbacks {
    // Valid only for the user data given at the connection's creation, which is the core itself.
    static ConnectionCore& of(void* user_data);
    static void rand(uint8_t* dest, size_t size, const ngtcp2_rand_ctx*);
    static int new_connection_id(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t length,
                                 void* user_data);
    static int remove_connection_id(ngtcp2_conn*, const ngtcp2_cid* cid, void* user_data);
    // The one callback here that can return an error; the other int callbacks return 0.
    static int handshake_completed(ngtcp2_conn*, void* user_data);
    static int handshake_confirmed(ngtcp2_conn*, void* user_data);
    static int stream_open(ngtcp2_conn* conn, int64_t stream_id, void* user_data);
    // The stream data may be null for a stream without attached state, and such calls change
    // nothing.
    static int recv_stream_data(ngtcp2_conn* conn, uint32_t flags, int64_t stream_id, uint64_t,
                                const uint8_t* data, size_t size, void* user_data,
                                void* stream_data);
    static int acked_stream_data_offset(ngtcp2_conn*, int64_t, uint64_t offset, uint64_t size,
                                        void* user_data, void* stream_data);
    static int extend_max_stream_data(ngtcp2_conn*, int64_t, uint64_t, void* user_data,
                                      void* stream_data);
    static int stream_reset(ngtcp2_conn*, int64_t, uint64_t, uint64_t, void* user_data,
                            void* stream_data);
    static int stream_close(ngtcp2_conn* conn, uint32_t, int64_t stream_id, uint64_t,
                            void* user_data, void* stream_data);
    static int extend_max_local_streams_bidi(ngtcp2_conn*, uint64_t, void* user_data);
    static int path_validation(ngtcp2_conn*, uint32_t, const ngtcp2_path* path,
                               ngtcp2_path_validation_result result, void* user_data);
    static ngtcp2_conn* get_conn(ngtcp2_crypto_conn_ref* ref);
    // The role must match the one the ngtcp2 connection is created with.
    static ngtcp2_callbacks table(bool is_server);
};

} // namespace platform::quic
