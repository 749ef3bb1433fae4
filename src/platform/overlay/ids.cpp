/*
 * Hashes a payload's bytes with BLAKE3 to get its message id.
 */
#include "platform/overlay/ids.hpp"

#include "platform/crypto/blake3.hpp"

namespace platform::overlay {

MessageId message_id_of(ByteView payload) {
    return MessageId{crypto::blake3(payload)};
}

} // namespace platform::overlay
