/*
 * Gives each reason for refusing transport information its own type with a name and a message, and
 * joins them into one error class. Functions return a case directly through std::unexpected.
 */
#pragma once

#include "platform/base/error.hpp"
#include "platform/cbor/errors.hpp"

#include <string_view>

namespace corvane::addrs {

namespace node_info_error {
// Returned by UnsignedTransportInfo::verify when the signature does not match the encoded
// information and the key.
struct InvalidSignature {
    static constexpr std::string_view name = "InvalidSignature";
    static constexpr std::string_view text = "missing or invalid signature";
};
struct MissingTransportAddresses {
    static constexpr std::string_view name = "MissingTransportAddresses";
    static constexpr std::string_view text = "no addresses given for this transport";
};
// Returned for unsigned information when one of its addresses carries another node's id.
struct NodeIdMismatch {
    static constexpr std::string_view name = "NodeIdMismatch";
    static constexpr std::string_view text = "node id of given transport info does not match";
};
struct Encode {
    static constexpr std::string_view name = "Encode";
    static constexpr std::string_view text = "{}";
    platform::cbor::EncodeError inner;
};
} // namespace node_info_error

/// Why a transport information is refused.
class NodeInfoError
    : public platform::ErrorOf<node_info_error::InvalidSignature,
                               node_info_error::MissingTransportAddresses,
                               node_info_error::NodeIdMismatch, node_info_error::Encode> {
    using ErrorOf::ErrorOf;
};

} // namespace corvane::addrs
