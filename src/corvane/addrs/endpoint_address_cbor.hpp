#pragma once

// The wire form of the connection layer's endpoint addresses inside the node's records: every
// byte sequence as an array of integers, every variant as a one-entry map.

#include "platform/cbor/codec.hpp"
#include "platform/quic/endpoint_address.hpp"

template <> struct platform::cbor::Codec<platform::quic::EndpointAddress> {
    /// "id" (32 integers) and "addrs": relays, then IP addresses, then custom entries, each set
    /// in ascending order.
    static void write(Writer& writer, const platform::quic::EndpointAddress& address);
    /// A set on the wire in another order, or with repeats, is held in ascending order without
    /// them; a relay that is no URL, an id that is no key, or a fixed-length array of another
    /// length does not decode.
    static Result<platform::quic::EndpointAddress, DecodeError> read(Reader& reader);
};
