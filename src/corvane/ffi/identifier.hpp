#pragma once

#include "corvane/ffi/core_errors.hpp"
#include "corvane/ffi/hash.hpp"
#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace corvane_ffi {

/// A 32-byte identifier. `Tag` makes topics and networks two types that behave alike, so that
/// one is never passed for the other.
template <typename Tag> class Identifier {
public:
    static platform::Result<std::shared_ptr<Identifier>, ConversionError>
    from_bytes(platform::ByteView value);
    /// The 32 bytes of the hash.
    static std::shared_ptr<Identifier> from_hash(const Hash& hash);
    static platform::Result<std::shared_ptr<Identifier>, ConversionError>
    from_hex(std::string_view value);
    /// 32 bytes from the operating system's secure random source.
    static std::shared_ptr<Identifier> random();

    platform::Bytes to_bytes() const { return {bytes_.begin(), bytes_.end()}; }
    /// 64 lowercase hex digits.
    std::string to_hex() const;

private:
    explicit Identifier(const platform::ByteArray<32>& bytes) : bytes_(bytes) {}

    platform::ByteArray<32> bytes_;
};

struct TopicTag {};
struct NetworkIdTag {};
using Topic = Identifier<TopicTag>;
using NetworkId = Identifier<NetworkIdTag>;

extern template class Identifier<TopicTag>;
extern template class Identifier<NetworkIdTag>;

} // namespace corvane_ffi
