#pragma once

#include "corvane/core/fixed_bytes.hpp"
#include "corvane/core/identity_error.hpp"
#include "platform/base/error.hpp"

#include <compare>
#include <string>
#include <string_view>

namespace corvane::core {

/// Why bytes or text do not make a 32-byte identifier: the key errors but the curve.
class IdentifierError
    : public platform::ErrorOf<identity_error::InvalidLength, identity_error::InvalidHexEncoding> {
    using ErrorOf::ErrorOf;
};

/// A 32-byte identifier that is no key: logs, topics, networks. `Tag` gives each kind its own
/// type, so that one cannot be passed for another, and its debug name (`Tag::name`).
template <typename Tag> class Identifier {
public:
    static constexpr std::size_t size = 32;
    using displayed_as_hex = void;

    explicit Identifier(const platform::ByteArray<size>& bytes) : bytes_(bytes) {}

    static platform::Result<Identifier, IdentifierError> from_slice(platform::ByteView bytes) {
        auto array = fixed_from_slice<size, IdentifierError, identity_error::InvalidLength>(bytes);
        if (!array)
            return std::unexpected(array.error());
        return Identifier(*array);
    }
    static platform::Result<Identifier, IdentifierError> from_str(std::string_view text) {
        return fixed_from_str<Identifier, identity_error::InvalidHexEncoding>(text);
    }

    const platform::ByteArray<size>& as_bytes() const { return bytes_; }
    /// 64 lowercase hex digits.
    std::string to_hex() const { return platform::to_hex(bytes_); }
    /// The tuple form: the kind's name with the hex digits in parentheses.
    std::string debug() const { return std::string(Tag::name) + "(" + to_hex() + ")"; }

    auto operator<=>(const Identifier&) const = default;

private:
    platform::ByteArray<size> bytes_;
};

struct LogIdTag {
    static constexpr std::string_view name = "LogId";
};
/// Which of its author's logs an operation belongs to.
using LogId = Identifier<LogIdTag>;

struct TopicTag {
    static constexpr std::string_view name = "Topic";
};
/// What peers sync and gossip about: a board is one topic.
using Topic = Identifier<TopicTag>;

struct NetworkIdTag {
    static constexpr std::string_view name = "NetworkId";
};
/// Keeps networks of nodes apart: it is part of every protocol identifier.
using NetworkId = Identifier<NetworkIdTag>;

} // namespace corvane::core

template <typename Tag>
struct platform::cbor::Codec<corvane::core::Identifier<Tag>>
    : corvane::core::FixedBytesCodec<corvane::core::Identifier<Tag>> {};
