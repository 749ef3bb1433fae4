/*
 * Builds the TLS contexts for both ends of the relay from one shared base, which rules out the old
 * protocol versions. The server side adds its certificate chain and key, the client side its trust
 * anchors and peer verification. Loading stops at the first failure, and the caller gets the
 * reason as text instead of a context.
 */
#include "platform/relay/tls_contexts.hpp"

#include <boost/asio/ssl/context.hpp>

namespace platform::relay {
namespace {

namespace ssl = boost::asio::ssl;

std::shared_ptr<ssl::context> context_for(ssl::context::method method) {
    auto context = std::make_shared<ssl::context>(method);
    // The `tls_server` and `tls_client` methods negotiate the version, so older ones have to be
    // switched off one by one.
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                         ssl::context::no_tlsv1_1);
    return context;
}

} // namespace

Result<std::shared_ptr<ssl::context>, std::string>
server_tls_context(const std::string& certificate_chain_file, const std::string& private_key_file) {
    auto context = context_for(ssl::context::tls_server);
    boost::system::error_code error;
    if (context->use_certificate_chain_file(certificate_chain_file, error); error)
        return std::unexpected("cannot read the certificate chain " + certificate_chain_file +
                               ": " + error.message());
    // The chain is loaded first, so OpenSSL can refuse here a key of the same type that does not
    // belong to the certificate.
    if (context->use_private_key_file(private_key_file, ssl::context::pem, error); error)
        return std::unexpected("cannot read the private key " + private_key_file + ": " +
                               error.message());
    return context;
}

Result<std::shared_ptr<ssl::context>, std::string>
client_tls_context(const std::optional<std::string>& extra_trust_anchors_file) {
    auto context = context_for(ssl::context::tls_client);
    boost::system::error_code error;
    if (context->set_default_verify_paths(error); error)
        return std::unexpected("cannot use the system's trust store: " + error.message());
    if (extra_trust_anchors_file) {
        // Adds to the anchors loaded above and does not replace them.
        if (context->load_verify_file(*extra_trust_anchors_file, error); error)
            return std::unexpected("cannot read the trust anchors " + *extra_trust_anchors_file +
                                   ": " + error.message());
    }
    // Without this a client context defaults to no verification, and the anchors loaded above
    // would decide nothing.
    context->set_verify_mode(ssl::verify_peer);
    return context;
}

} // namespace platform::relay
