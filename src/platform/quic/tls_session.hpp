#pragma once

// The TLS 1.3 side of a connection: raw Ed25519 keys on both sides, and our 32-byte protocol
// identifiers in the ALPN extension. Seen only by the layer's own sources.

#include "platform/addressing/endpoint_id.hpp"
#include "platform/base/result.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/quic/alpn.hpp"

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <optional>
#include <string>
#include <vector>

namespace platform::quic {

/// The endpoint's key as GnuTLS credentials, with the parsed priorities; shared read-only by
/// every session of the endpoint.
class TlsCredentials {
public:
    static Result<TlsCredentials, std::string> make(const crypto::Ed25519KeyPair& key_pair);
    TlsCredentials(TlsCredentials&& other) noexcept;
    TlsCredentials& operator=(TlsCredentials&&) = delete;
    ~TlsCredentials();

    gnutls_certificate_credentials_t get() const { return credentials_; }
    gnutls_priority_t priority() const { return priority_; }

private:
    TlsCredentials() = default;
    gnutls_certificate_credentials_t credentials_ = nullptr;
    gnutls_priority_t priority_ = nullptr;
};

/// What one handshake decides and checks, reached from GnuTLS's callbacks.
struct HandshakeState {
    ngtcp2_crypto_conn_ref conn_ref{}; // GnuTLS's session pointer; user_data is this state
    ngtcp2_conn* conn = nullptr;
    bool is_server = false;
    /// The client: the key it dialled, which the server must prove.
    std::optional<addressing::EndpointId> expected_remote;
    /// The server: the identifiers it accepted when the handshake began. The client: the ones it
    /// offers, in its order of preference.
    std::vector<Alpn> offered_or_accepted;
    std::optional<Alpn> chosen;
    std::optional<addressing::EndpointId> remote_id;
    /// Why one of our own checks refused the peer, for the error the caller sees.
    std::string refusal;
};

/// One GnuTLS session set up for QUIC.
class TlsSession {
public:
    static Result<TlsSession, std::string> make(const TlsCredentials& credentials,
                                                HandshakeState& state);
    TlsSession(TlsSession&& other) noexcept;
    TlsSession& operator=(TlsSession&&) = delete;
    ~TlsSession();

    gnutls_session_t get() const { return session_; }

private:
    explicit TlsSession(gnutls_session_t session) : session_(session) {}
    gnutls_session_t session_;
};

/// The ALPN extension's body for a list of identifiers: a two-byte list length, then each
/// identifier with a one-byte length.
Bytes encode_alpn_list(const std::vector<Alpn>& alpns);
/// The 32-byte identifiers of an ALPN list; nothing when the list is malformed. Entries of other
/// lengths are skipped: they cannot be ours.
std::optional<std::vector<Alpn>> decode_alpn_list(ByteView body);

} // namespace platform::quic
