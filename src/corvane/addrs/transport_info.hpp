#pragma once

#include "corvane/addrs/endpoint_address_cbor.hpp"
#include "corvane/addrs/node_info_error.hpp"
#include "corvane/core/signature.hpp"
#include "corvane/core/signing_key.hpp"
#include "corvane/core/timestamp.hpp"
#include "corvane/core/verifying_key.hpp"
#include "platform/addressing/endpoint_address.hpp"
#include "platform/cbor/externally_tagged.hpp"
#include "platform/cbor/fields.hpp"

#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace corvane::addrs {

/// One way to reach a node: an endpoint address of the connection layer.
struct TransportAddress {
    /// The variant's name on the wire, part of the signed bytes: the same on every node.
    static constexpr std::string_view tag = "Quic";
    platform::addressing::EndpointAddress endpoint;

    /// The endpoint id as a node id: every id the layer hands out is a valid key.
    core::VerifyingKey node_id() const;

    bool operator==(const TransportAddress&) const = default;
};

struct AuthenticatedTransportInfo;

/// Addresses of a node with the time they were taken. Its encoding is what a node signs.
struct UnsignedTransportInfo {
    static constexpr std::string_view tag = "Trusted";
    core::HybridTimestamp timestamp;
    std::vector<TransportAddress> addresses;

    static constexpr auto fields =
        std::tuple{platform::cbor::Field{"timestamp", &UnsignedTransportInfo::timestamp},
                   platform::cbor::Field{"addresses", &UnsignedTransportInfo::addresses}};
    // Fixed text: callers rely on it.
    static constexpr std::string_view expected = "struct UnsignedTransportInfo";

    /// One address, stamped now with counter 0.
    static UnsignedTransportInfo from_address(TransportAddress address);
    platform::Result<platform::Bytes, NodeInfoError> to_signed_bytes() const;
    AuthenticatedTransportInfo sign(const core::SigningKey& key) const;
    /// Whether `signature` by `node_id` covers this information, re-encoded by this node.
    platform::Result<void, NodeInfoError> verify(const core::Signature& signature,
                                                 const core::VerifyingKey& node_id) const;

    bool operator==(const UnsignedTransportInfo&) const = default;
};

/// Addresses of a node signed by the node itself.
struct AuthenticatedTransportInfo {
    static constexpr std::string_view tag = "Authenticated";
    core::HybridTimestamp timestamp;
    core::Signature signature;
    std::vector<TransportAddress> addresses;

    static constexpr auto fields =
        std::tuple{platform::cbor::Field{"timestamp", &AuthenticatedTransportInfo::timestamp},
                   platform::cbor::Field{"signature", &AuthenticatedTransportInfo::signature},
                   platform::cbor::Field{"addresses", &AuthenticatedTransportInfo::addresses}};
    // Fixed text: callers rely on it.
    static constexpr std::string_view expected = "struct AuthenticatedTransportInfo";

    UnsignedTransportInfo unsigned_info() const { return {timestamp, addresses}; }

    bool operator==(const AuthenticatedTransportInfo&) const = default;
};

/// The addresses of a node known by its id and one relay alone: a bootstrap node's, before it
/// has told its own.
std::vector<TransportAddress>
bootstrap_addresses_from_relay_url(const platform::addressing::EndpointId& id,
                                   std::string relay_url);

/// How to reach a node: addresses taken as they are, or signed by the node.
struct TransportInfo : std::variant<UnsignedTransportInfo, AuthenticatedTransportInfo> {
    using Variant = std::variant<UnsignedTransportInfo, AuthenticatedTransportInfo>;
    using Variant::Variant;
    // Fixed text: callers rely on it.
    static constexpr std::string_view expected = "enum TransportInfo";

    const core::HybridTimestamp& timestamp() const;
    const std::vector<TransportAddress>& addresses() const;
    /// `Trusted`: every address names `node_id`. `Authenticated`: the node's signature holds.
    platform::Result<void, NodeInfoError> verify(const core::VerifyingKey& node_id) const;
    /// "[trusted] timestamp=…, addresses=…" or "[authenticated] …".
    std::string to_string() const;
};

} // namespace corvane::addrs

/// A one-entry map from the variant's name to the endpoint address.
template <> struct platform::cbor::Codec<corvane::addrs::TransportAddress> {
    static void write(Writer& writer, const corvane::addrs::TransportAddress& address);
    static Result<corvane::addrs::TransportAddress, DecodeError> read(Reader& reader);
};

template <>
struct platform::cbor::Codec<corvane::addrs::UnsignedTransportInfo>
    : platform::cbor::FieldsCodec<corvane::addrs::UnsignedTransportInfo> {};

template <>
struct platform::cbor::Codec<corvane::addrs::AuthenticatedTransportInfo>
    : platform::cbor::FieldsCodec<corvane::addrs::AuthenticatedTransportInfo> {};

template <>
struct platform::cbor::Codec<corvane::addrs::TransportInfo>
    : platform::cbor::ExternallyTaggedCodec<corvane::addrs::TransportInfo> {};
