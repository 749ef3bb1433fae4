#pragma once

// The wire form of the connection layer's endpoint addresses inside the node's records: every
// byte sequence as an array of integers, every variant as a one-entry map.

#include "platform/addressing/endpoint_address.hpp"
#include "platform/cbor/codec.hpp"

template <> struct platform::cbor::Codec<platform::addressing::EndpointAddress> {
    /// "id" (32 integers) and "addrs": relays, then IP addresses, then custom entries, each set
    /// in ascending order.
    static void write(Writer& writer, const platform::addressing::EndpointAddress& address);
    /// A set on the wire in another order, or with repeats, is held in ascending order without
    /// them; a relay URL keeps its text as sent. A relay that is no URL, an id that is no key,
    /// or a fixed-length array of another length does not decode.
    static Result<platform::addressing::EndpointAddress, DecodeError> read(Reader& reader);
};
