/*
 * Signs, verifies, prints and encodes the transport information of a node. The signed message is
 * the CBOR encoding of the timestamp and addresses without the signature. To verify, the signature
 * is set aside with unsigned_info and the rest is encoded again, so encoding has to give the same
 * bytes on the signing and the verifying node.
 */
#include "corvane/addrs/transport_info.hpp"

#include <fmt/format.h>

namespace corvane::addrs {
namespace {

std::string entries_text(const platform::addressing::EndpointAddress& endpoint) {
    std::string text;
    // The separator goes before each entry but the first, which finds `text` still empty: "relay
    // x, custom 7".
    auto add = [&](const std::string& entry) { text += (text.empty() ? "" : ", ") + entry; };
    for (const auto& relay : endpoint.relay_urls)
        add("relay " + relay);
    for (const auto& ip : endpoint.ip_addresses)
        add(ip.to_string());
    for (const auto& custom : endpoint.custom)
        add(fmt::format("custom {}", custom.id));
    return text;
}

std::string addresses_text(const std::vector<TransportAddress>& addresses) {
    if (addresses.empty())
        return "[]";
    std::string text;
    for (const auto& address : addresses) {
        // Doubled braces print as single ones, so an address with custom entry 7 alone shows as
        // "[quic] {custom 7}".
        text += fmt::format("[quic] {{{}}}", entries_text(address.endpoint));
    }
    return text;
}

} // namespace

core::VerifyingKey TransportAddress::node_id() const {
    // The result is dereferenced unchecked, which relies on the endpoint id being a valid key.
    return *core::VerifyingKey::from_slice(endpoint.id.public_key());
}

// Two calls within the same microsecond give equal timestamps, and update_transports then treats
// the second as not newer.
UnsignedTransportInfo UnsignedTransportInfo::from_address(TransportAddress address) {
    return {{core::Timestamp::now().micros, 0}, {std::move(address)}};
}

std::vector<TransportAddress>
bootstrap_addresses_from_relay_url(const platform::addressing::EndpointId& id,
                                   std::string relay_url) {
    // The relay text is stored as given, without parsing; the IP and custom sets stay empty.
    return {{platform::addressing::EndpointAddress{id, {std::move(relay_url)}, {}, {}}}};
}

platform::Result<platform::Bytes, NodeInfoError> UnsignedTransportInfo::to_signed_bytes() const {
    platform::Bytes bytes;
    platform::cbor::Writer writer(bytes);
    platform::cbor::write(writer, *this);
    return bytes;
}

AuthenticatedTransportInfo UnsignedTransportInfo::sign(const core::SigningKey& key) const {
    // Dereferencing is possible because to_signed_bytes has no path that returns an error. If it
    // gains one, this line needs a check.
    return {timestamp, core::ed25519_sign(key, *to_signed_bytes()), addresses};
}

platform::Result<void, NodeInfoError>
UnsignedTransportInfo::verify(const core::Signature& signature,
                              const core::VerifyingKey& node_id) const {
    auto bytes = to_signed_bytes();
    if (!bytes)
        return std::unexpected(bytes.error());
    if (!core::ed25519_verify(node_id, *bytes, signature)) {
        return std::unexpected(node_info_error::InvalidSignature{});
    }
    return {};
}

const core::HybridTimestamp& TransportInfo::timestamp() const {
    // The cast hands std::visit the plain variant base. The returned reference points into this
    // object, so it must not outlive it or be used after another value is assigned.
    return std::visit(
        [](const auto& info) -> const core::HybridTimestamp& { return info.timestamp; },
        static_cast<const Variant&>(*this));
}

const std::vector<TransportAddress>& TransportInfo::addresses() const {
    return std::visit(
        [](const auto& info) -> const std::vector<TransportAddress>& { return info.addresses; },
        static_cast<const Variant&>(*this));
}

platform::Result<void, NodeInfoError>
TransportInfo::verify(const core::VerifyingKey& node_id) const {
    // The two forms are checked differently: a signed one by its signature against `node_id`, an
    // unsigned one by comparing the id inside each address.
    if (const auto* authenticated = std::get_if<AuthenticatedTransportInfo>(this)) {
        return authenticated->unsigned_info().verify(authenticated->signature, node_id);
    }
    for (const auto& address : addresses()) {
        if (address.node_id() != node_id)
            return std::unexpected(node_info_error::NodeIdMismatch{});
    }
    return {};
}

std::string TransportInfo::to_string() const {
    return fmt::format("[{}] timestamp={}, addresses={}",
                       std::holds_alternative<UnsignedTransportInfo>(*this) ? "trusted"
                                                                            : "authenticated",
                       timestamp().to_string(), addresses_text(addresses()));
}

} // namespace corvane::addrs

namespace platform::cbor {

// Gives {"Quic": {"id": ..., "addrs": [...]}}. The name is part of what gets signed.
void Codec<corvane::addrs::TransportAddress>::write(
    Writer& writer, const corvane::addrs::TransportAddress& address) {
    writer.begin_map(1);
    writer.write_text(corvane::addrs::TransportAddress::tag);
    cbor::write(writer, address.endpoint);
}

Result<corvane::addrs::TransportAddress, DecodeError>
Codec<corvane::addrs::TransportAddress>::read(Reader& reader) {
    auto entry = enter_variant(reader, "enum TransportAddress");
    if (!entry)
        return std::unexpected(entry.error());
    // Only the one tag is known; any other name is refused before its payload is read.
    if (entry->name != corvane::addrs::TransportAddress::tag) {
        return std::unexpected(
            unknown_variant(entry->name, {corvane::addrs::TransportAddress::tag}));
    }
    auto endpoint = cbor::read<addressing::EndpointAddress>(reader);
    if (!endpoint)
        return std::unexpected(endpoint.error());
    if (auto left = leave_variant(reader, *entry); !left)
        return std::unexpected(left.error());
    return corvane::addrs::TransportAddress{*std::move(endpoint)};
}

} // namespace platform::cbor
