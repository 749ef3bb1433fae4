/*
 * Builds nested network errors by hand and checks their two renderings: the message carries the
 * text of the innermost error, while the debug form names each layer. It also pins how keys and
 * bytes are cut short for display.
 */
#include "corvane/core/signing_key.hpp"
#include "corvane/net/errors/network_errors.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

TEST(NetworkErrors, WrappersShowTheInnermostTextAlone) {
    const ConnectError refused = connect_error::AddressBook{
        address_book_error::NodeInfo{addrs::node_info_error::InvalidSignature{}}};
    EXPECT_EQ(refused.message(), "missing or invalid signature");
    const EndpointError unknown_protocol = endpoint_error::Connect{
        connect_error::Connection{connection_actor_error::InvalidAlpnHandshake{{}}}};
    EXPECT_EQ(unknown_protocol.message(), "remote node tried to connect with unknown alpn");
    // The identifier is 32 bytes, so it prints as 64 hex digits inside the names of its wrappers.
    EXPECT_EQ(unknown_protocol.debug(),
              "Connect(Connection(InvalidAlpnHandshake(" + std::string(64, '0') + ")))");
    const SyncManagerError timed_out =
        sync_manager_error::ActorRpc{platform::runtime::CallTimedOut{}};
    EXPECT_EQ(timed_out.message(), "timeout");
    const auto key = core::SigningKey::from_seed({1}).verifying_key();
    EXPECT_EQ(ConnectError(connect_error::TransportInfoMissing{key}).message(),
              "the address book holds no address of the connection layer for node " + key.to_hex());
}

TEST(NetworkErrors, ShortFormsAreTenCharacters) {
    const auto key = core::SigningKey::from_seed({1}).verifying_key();
    EXPECT_EQ(short_display(key.to_hex()), key.to_hex().substr(0, 10));
    EXPECT_EQ(short_key(key), key.to_hex().substr(0, 10));
    // Six bytes make twelve hex digits; the cut at ten keeps five whole bytes and drops 0x45.
    EXPECT_EQ(short_hex(platform::Bytes{0xab, 0xcd, 0xef, 0x01, 0x23, 0x45}), "abcdef0123");
}

} // namespace
} // namespace corvane::net
