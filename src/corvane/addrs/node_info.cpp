/*
 * Keeps a node's record up to date with verified, newer transport information, and turns the
 * record into CBOR bytes and back.
 */
#include "corvane/addrs/node_info.hpp"

namespace corvane::addrs {

platform::Result<bool, NodeInfoError> NodeInfo::update_transports(TransportInfo info) {
    if (auto valid = info.verify(node_id); !valid)
        return std::unexpected(valid.error());
    // An equal timestamp counts as old: with 5 held, 5 changes nothing and 6 replaces it.
    if (transports && info.timestamp() <= transports->timestamp())
        return false;
    transports = std::move(info);
    return true;
}

platform::Bytes NodeInfo::encode() const {
    platform::Bytes bytes;
    platform::cbor::Writer writer(bytes);
    platform::cbor::write(writer, *this);
    return bytes;
}

platform::Result<NodeInfo, platform::cbor::DecodeError> NodeInfo::decode(platform::ByteView bytes) {
    platform::cbor::Reader reader(bytes);
    return platform::cbor::read<NodeInfo>(reader);
}

} // namespace corvane::addrs
