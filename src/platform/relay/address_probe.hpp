#pragma once

// Address probes: a node asks the relay server, over UDP, at which address and port the server
// sees the node's socket, which is what a peer behind another network would have to send to.
// The messages are binding requests and binding success answers of RFC 5389 with one
// XOR-MAPPED-ADDRESS. The client side is plain functions, because the probe must leave from the
// node's own QUIC socket: an answer names the mapping of the socket that sent the request.

#include "platform/base/bytes.hpp"

#include <boost/asio/ip/udp.hpp>
#include <optional>

namespace platform::relay {

/// Ties an answer to its request; random, so that no one off the path can forge an answer.
using ProbeTransaction = ByteArray<12>;

ProbeTransaction random_probe_transaction();

/// A binding request, padded to the length of the longest answer, so that a server that answers
/// only requests at least as long as its answer always answers it.
Bytes address_request(const ProbeTransaction& id);

/// The address a binding success answer for `expected` names; nothing for any other message.
std::optional<boost::asio::ip::udp::endpoint> read_address_answer(ByteView message,
                                                                  const ProbeTransaction& expected);

/// Whether a datagram that reached a QUIC socket and named none of its connections is a probe
/// message: probe messages start with two zero bits and carry the magic cookie at bytes 4 to 7.
bool is_address_probe_message(ByteView message);

/// The server's answer to a binding request from `from`, naming `from`. Nothing for anything
/// else, and nothing for a request shorter than its answer: the server never sends more bytes
/// than it received, so a forged source address cannot turn it into an amplifier.
std::optional<Bytes> answer_address_request(ByteView request,
                                            const boost::asio::ip::udp::endpoint& from);

} // namespace platform::relay
