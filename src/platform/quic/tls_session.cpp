/*
 * Sets up GnuTLS sessions for QUIC in which both sides prove an Ed25519 raw key and agree on one
 * 32-byte protocol identifier. TlsCredentials::make prepares the key and priorities once, and
 * TlsSession::make attaches them to a session with a HandshakeState and the callbacks. During the
 * handshake the callbacks find that state through the session pointer and leave in it the chosen
 * protocol, the peer's id or the reason for a refusal. The state must stay at its address, and the
 * credentials allocated, for as long as the session uses them.
 */
#include "platform/quic/tls_session.hpp"

#include "platform/base/big_endian.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fmt/format.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

namespace platform::quic {

namespace {

// TLS 1.3 only, Ed25519 signatures, raw public keys on both sides, no middlebox compatibility
// records (QUIC has no record layer to pad).
constexpr const char* priority_text =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "-GROUP-ALL:+GROUP-X25519:-SIGN-ALL:+SIGN-EDDSA-ED25519:-CTYPE-ALL:+CTYPE-CLI-RAWPK:"
    "+CTYPE-SRV-RAWPK:%DISABLE_TLS13_COMPAT_MODE";

// DER of an Ed25519 SubjectPublicKeyInfo and of a PKCS#8 private key, each before its 32 bytes.
constexpr std::array<Byte, 12> spki_prefix = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                              0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
constexpr std::array<Byte, 16> pkcs8_prefix = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                               0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};

// GnuTLS refuses ALPN identifiers longer than 31 bytes and refuses to let a session override
// its built-in extension 16. An id above 0xffff passes the duplicate check and is written to the
// wire as its low 16 bits, so registering 0x10000 + 16 puts our own code behind the standard
// ALPN extension. This is not documented: its return value is checked, and a handshake test
// with 32-byte identifiers keeps it honest.
constexpr int alpn_extension_id = 0x10000 + 16;

// The session pointer holds a ngtcp2_crypto_conn_ref, not the state itself, because ngtcp2's
// GnuTLS helper reads it as that type too. TlsSession::make sets user_data to the state, which
// makes the second cast valid.
HandshakeState& state_of(gnutls_session_t session) {
    auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
    return *static_cast<HandshakeState*>(ref->user_data);
}

int send_alpn(gnutls_session_t session, gnutls_buffer_t out) {
    const auto& state = state_of(session);
    // The server answers with its choice; a client offers its list, and with none it sends no
    // extension at all (which the server refuses).
    std::vector<Alpn> list = state.offered_or_accepted;
    // A server writes the single identifier that receive_alpn stored, not the list it accepts,
    // since its answer names one protocol.
    if (state.is_server)
        list = state.chosen ? std::vector<Alpn>{*state.chosen} : std::vector<Alpn>{};
    if (list.empty())
        return 0;
    const Bytes body = encode_alpn_list(list);
    if (gnutls_buffer_append_data(out, body.data(), body.size()) < 0)
        return GNUTLS_E_MEMORY_ERROR;
    return static_cast<int>(body.size());
}

int receive_alpn(gnutls_session_t session, const unsigned char* data, size_t size) {
    auto& state = state_of(session);
    const auto offered = decode_alpn_list({data, size});
    if (!offered) {
        state.refusal = "malformed protocol list";
        return GNUTLS_E_NO_APPLICATION_PROTOCOL;
    }
    if (state.is_server) {
        // The client's order decides: if it offers A then B and the server accepts B and A, A is
        // chosen.
        for (const auto& alpn : *offered) {
            if (std::ranges::find(state.offered_or_accepted, alpn) !=
                state.offered_or_accepted.end()) {
                state.chosen = alpn;
                return 0;
            }
        }
        state.refusal = "no offered protocol is accepted";
        return GNUTLS_E_NO_APPLICATION_PROTOCOL;
    }
    // The server's answer must be exactly one identifier from our own offer. An answer of another
    // length is skipped by decode_alpn_list, leaves an empty list and is refused here as well.
    if (offered->size() != 1 || std::ranges::find(state.offered_or_accepted, (*offered)[0]) ==
                                    state.offered_or_accepted.end()) {
        state.refusal = "the server chose a protocol that was not offered";
        return GNUTLS_E_NO_APPLICATION_PROTOCOL;
    }
    state.chosen = (*offered)[0];
    return 0;
}

// A client hello without the extension never reaches receive_alpn; refuse it here.
int after_client_hello(gnutls_session_t session, unsigned, unsigned, unsigned,
                       const gnutls_datum_t*) {
    auto& state = state_of(session);
    if (state.chosen)
        return 0;
    // A reason already recorded by receive_alpn is more precise, so it is kept.
    if (state.refusal.empty())
        state.refusal = "the client offered no protocol";
    return GNUTLS_E_NO_APPLICATION_PROTOCOL;
}

int verify_peer(gnutls_session_t session) {
    auto& state = state_of(session);
    unsigned count = 0;
    const gnutls_datum_t* peers = gnutls_certificate_get_peers(session, &count);
    // Type, count, size and prefix are checked before the key bytes are read: 12 prefix bytes and
    // 32 key bytes make exactly 44. There is no certificate chain to verify, as the key itself is
    // the peer's identity.
    if (gnutls_certificate_type_get2(session, GNUTLS_CTYPE_PEERS) != GNUTLS_CRT_RAWPK ||
        peers == nullptr || count != 1 || peers[0].size != spki_prefix.size() + 32 ||
        !std::equal(spki_prefix.begin(), spki_prefix.end(), peers[0].data)) {
        state.refusal = "the peer presented no raw Ed25519 key";
        return -1;
    }
    const auto id = addressing::EndpointId::from_bytes({peers[0].data + spki_prefix.size(), 32});
    if (!id) {
        state.refusal = "the peer's key is not a valid Ed25519 key";
        return -1;
    }
    // Without an expected key, a valid key of any peer passes and is only recorded, which leaves
    // it to the caller to decide on remote_id. With one, a different key ends the handshake even
    // though it is valid.
    if (state.expected_remote && *state.expected_remote != *id) {
        state.refusal = fmt::format("the peer is {}, not the endpoint that was dialled {}",
                                    id->to_hex(), state.expected_remote->to_hex());
        return -1;
    }
    state.remote_id = id;
    return 0;
}

} // namespace

Result<TlsCredentials, std::string> TlsCredentials::make(const crypto::Ed25519KeyPair& key_pair) {
    // The owner holds each handle from its allocation on, so an early return frees what exists and
    // skips what is still null.
    TlsCredentials owner;
    if (int rv = gnutls_certificate_allocate_credentials(&owner.credentials_); rv < 0)
        return std::unexpected(std::string(gnutls_strerror(rv)));
    // Parsed once here: parsing it for every handshake costs more than a signature.
    if (int rv = gnutls_priority_init(&owner.priority_, priority_text, nullptr); rv < 0)
        return std::unexpected(std::string(gnutls_strerror(rv)));

    std::array<Byte, spki_prefix.size() + 32> spki{};
    std::ranges::copy(spki_prefix, spki.begin());
    std::ranges::copy(key_pair.public_key(), spki.begin() + spki_prefix.size());
    std::array<Byte, pkcs8_prefix.size() + 32> pkcs8{};
    std::ranges::copy(pkcs8_prefix, pkcs8.begin());
    const auto seed = key_pair.seed();
    std::memcpy(pkcs8.data() + pkcs8_prefix.size(), seed.data(), seed.size());

    gnutls_datum_t public_der{spki.data(), static_cast<unsigned>(spki.size())};
    gnutls_datum_t private_der{pkcs8.data(), static_cast<unsigned>(pkcs8.size())};
    const int rv =
        gnutls_certificate_set_rawpk_key_mem(owner.credentials_, &public_der, &private_der,
                                             GNUTLS_X509_FMT_DER, nullptr, 0, nullptr, 0, 0);
    // The local copy of the private key is wiped before the result is tested, so it is cleared on
    // failure as well as on success.
    crypto::wipe(pkcs8.data(), pkcs8.size());
    if (rv < 0)
        return std::unexpected(std::string(gnutls_strerror(rv)));
    return owner;
}

// Nulling the source's handles leaves one owner to free them.
TlsCredentials::TlsCredentials(TlsCredentials&& other) noexcept
    : credentials_(std::exchange(other.credentials_, nullptr)),
      priority_(std::exchange(other.priority_, nullptr)) {}

TlsCredentials::~TlsCredentials() {
    if (credentials_ != nullptr)
        gnutls_certificate_free_credentials(credentials_);
    if (priority_ != nullptr)
        gnutls_priority_deinit(priority_);
}

Result<TlsSession, std::string> TlsSession::make(const TlsCredentials& credentials,
                                                 HandshakeState& state) {
    // The role is fixed here, so state.is_server must be set before the session is made.
    // GNUTLS_ENABLE_RAWPK is needed in addition to the raw key types in the priorities.
    const unsigned flags = (state.is_server ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_ENABLE_RAWPK |
                           GNUTLS_NO_TICKETS | GNUTLS_NO_END_OF_EARLY_DATA;
    gnutls_session_t session = nullptr;
    if (int rv = gnutls_init(&session, flags); rv < 0)
        return std::unexpected(fmt::format("gnutls_init: {}", gnutls_strerror(rv)));
    // Ownership is taken at once, so each later failure releases the session on return.
    TlsSession owner(session);

    const auto failed = [](std::string_view step, int rv) {
        return std::unexpected(fmt::format("{}: {}", step, gnutls_strerror(rv)));
    };
    if (int rv = gnutls_priority_set(session, credentials.priority()); rv < 0)
        return failed("priority", rv);
    const int configured = state.is_server ? ngtcp2_crypto_gnutls_configure_server_session(session)
                                           : ngtcp2_crypto_gnutls_configure_client_session(session);
    if (configured != 0)
        return std::unexpected(std::string("cannot configure the session for QUIC"));
    // GnuTLS keeps only this pointer, so moving or destroying the state while the session is in
    // use would leave the callbacks with a dangling address.
    state.conn_ref.user_data = &state;
    gnutls_session_set_ptr(session, &state.conn_ref);
    // GnuTLS stores a pointer to the credentials instead of copying them.
    if (int rv = gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials.get()); rv < 0)
        return failed("credentials", rv);
    gnutls_session_set_verify_function(session, verify_peer);
    if (int rv = gnutls_session_ext_register(session, "alpn", alpn_extension_id, GNUTLS_EXT_TLS,
                                             receive_alpn, send_alpn, nullptr, nullptr, nullptr,
                                             GNUTLS_EXT_FLAG_TLS | GNUTLS_EXT_FLAG_CLIENT_HELLO |
                                                 GNUTLS_EXT_FLAG_EE);
        rv < 0)
        return failed("ALPN extension", rv);
    if (state.is_server) {
        // A server has to ask for the client's key, and requiring it makes a client that sends
        // none fail the handshake.
        gnutls_certificate_server_set_request(session, GNUTLS_CERT_REQUIRE);
        // The hook runs after the client hello has been processed, when receive_alpn has already
        // had its chance to set chosen.
        gnutls_handshake_set_hook_function(session, GNUTLS_HANDSHAKE_CLIENT_HELLO, GNUTLS_HOOK_POST,
                                           after_client_hello);
    }
    return owner;
}

// The callbacks refer to the HandshakeState and not to this object, so a move needs no new
// registration.
TlsSession::TlsSession(TlsSession&& other) noexcept
    : session_(std::exchange(other.session_, nullptr)) {}

TlsSession::~TlsSession() {
    if (session_ != nullptr)
        gnutls_deinit(session_);
}

Bytes encode_alpn_list(const std::vector<Alpn>& alpns) {
    // The length leaves out its own two bytes: two 32-byte identifiers give 2 * 33 = 66 in a body
    // of 68 bytes. It must fit 16 bits, which allows 1985 identifiers.
    const std::size_t length = alpns.size() * (1 + std::tuple_size_v<Alpn>);
    Bytes body{static_cast<Byte>(length >> 8), static_cast<Byte>(length)};
    for (const auto& alpn : alpns) {
        body.push_back(static_cast<Byte>(alpn.size()));
        body.insert(body.end(), alpn.begin(), alpn.end());
    }
    return body;
}

std::optional<std::vector<Alpn>> decode_alpn_list(ByteView body) {
    // The declared length must match the rest exactly, so both a truncated list and trailing bytes
    // are refused.
    if (body.size() < 2 || read_big_endian<std::uint16_t>(body, 0) != body.size() - 2)
        return std::nullopt;
    std::vector<Alpn> alpns;
    for (std::size_t at = 2; at < body.size();) {
        const std::size_t length = body[at];
        // An entry may end exactly at the end of the body: in one of 68 bytes, the second
        // identifier starts at 35, and 35 + 1 + 32 = 68 is accepted.
        if (length == 0 || at + 1 + length > body.size())
            return std::nullopt;
        // Because other lengths are skipped, a well-formed list can yield an empty vector, which
        // callers must tell apart from nullopt.
        if (length == std::tuple_size_v<Alpn>) {
            Alpn alpn;
            std::copy_n(body.begin() + at + 1, length, alpn.begin());
            alpns.push_back(alpn);
        }
        at += 1 + length;
    }
    return alpns;
}

} // namespace platform::quic
