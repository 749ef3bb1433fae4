/*
 * Writes an endpoint address as a CBOR map and reads it back, with small write and read helpers
 * that nest as the data does. On writing, three sets go one after another into a single "addrs"
 * array. On reading, each array entry goes by its variant name into the matching set of
 * AddressSets, whose sets are then moved into the result. The first failure ends the read and is
 * passed up unchanged. Each enter_variant is paired with a leave_variant once the payload has been
 * read.
 */
#include "corvane/addrs/endpoint_address_cbor.hpp"

#include "platform/cbor/externally_tagged.hpp"
#include "platform/cbor/field_errors.hpp"
#include "platform/cbor/map_entries.hpp"
#include "platform/cbor/tuple.hpp"
#include "platform/url/url.hpp"

#include <fmt/format.h>

namespace platform::cbor {
namespace {

using addressing::CustomAddress;
using addressing::EndpointAddress;
using addressing::SocketAddress;

/// A byte sequence of exactly `N` elements, written as integers or as a byte string.
template <std::size_t N> Result<std::array<Byte, N>, DecodeError> read_fixed_bytes(Reader& reader) {
    auto bytes = reader.read_byte_buffer();
    if (!bytes)
        return std::unexpected(bytes.error());
    // The length is checked before the copy because std::copy would write past the end of a longer
    // input's array. For N = 4, five bytes give "invalid length 5, expected an array of length 4".
    if (bytes->size() != N) {
        return std::unexpected(DecodeError::semantic(
            fmt::format("invalid length {}, expected an array of length {}", bytes->size(), N)));
    }
    std::array<Byte, N> out;
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
}

// Reads an unsigned integer and refuses one above `largest`, which itself is allowed: with 0xffff,
// 65535 passes and 65536 fails. Callers rely on this to narrow the result without losing bits.
// `type` only fills the error text.
Result<std::uint64_t, DecodeError> read_bounded(Reader& reader, std::uint64_t largest,
                                                std::string_view type) {
    auto value = reader.read_unsigned();
    if (!value)
        return value;
    if (*value > largest) {
        return std::unexpected(DecodeError::semantic(
            fmt::format("invalid value: integer `{}`, expected {}", *value, type)));
    }
    return value;
}

void write_ip(Writer& writer, const SocketAddress& address) {
    writer.begin_map(1);
    writer.write_text("Ip");
    writer.begin_map(1);
    writer.write_text(address.ip.is_v4() ? "V4" : "V6");
    writer.begin_array(2);
    if (address.ip.is_v4()) {
        const auto bytes = address.ip.to_v4().to_bytes();
        writer.write_byte_integers(bytes);
    } else {
        const auto bytes = address.ip.to_v6().to_bytes(); // flow information and scope are not sent
        writer.write_byte_integers(bytes);
    }
    writer.write_unsigned(address.port);
}

// The nesting is {"Custom": {"id": ..., "data": {"Inline": {"size": ..., "data": [...]}}}}, or
// {"Heap": [...]} as the inner "data". read_custom and read_custom_data take these same names.
void write_custom(Writer& writer, const CustomAddress& custom) {
    writer.begin_map(1);
    writer.write_text("Custom");
    writer.begin_map(2);
    writer.write_text("id");
    writer.write_unsigned(custom.id);
    writer.write_text("data");
    writer.begin_map(1);
    if (const auto* inline_data = std::get_if<CustomAddress::Inline>(&custom.data)) {
        writer.write_text("Inline");
        writer.begin_map(2);
        writer.write_text("size");
        // The size travels separately because the array length on the wire is fixed: read_inline
        // refuses an array that is not exactly inline_capacity long.
        writer.write_unsigned(inline_data->size);
        writer.write_text("data");
        writer.write_byte_integers(inline_data->bytes); // all 30, whatever the size
    } else {
        writer.write_text("Heap");
        writer.write_byte_integers(std::get<Bytes>(custom.data));
    }
}

Result<SocketAddress, DecodeError> read_ip(Reader& reader) {
    // Fixed text: callers rely on it.
    auto family = enter_variant(reader, "enum SocketAddr");
    if (!family)
        return std::unexpected(family.error());
    // The family is settled before the tuple is read, since it decides whether the first element
    // must hold 4 or 16 bytes.
    const bool v4 = family->name == "V4";
    if (!v4 && family->name != "V6") {
        return std::unexpected(unknown_variant(family->name, {"V4", "V6"}));
    }
    SocketAddress address;
    auto read =
        read_tuple(reader, "a socket address", 2, [&](std::size_t i) -> Result<void, DecodeError> {
            // Element 1 is the port and element 0 the address bytes, in the order write_ip sends
            // them.
            if (i == 1) {
                // Fixed text: callers rely on it.
                auto port = read_bounded(reader, 0xffff, "u16");
                if (!port)
                    return std::unexpected(port.error());
                // The cast cannot truncate, as read_bounded has already refused anything above
                // 0xffff.
                address.port = static_cast<std::uint16_t>(*port);
            } else if (v4) {
                auto bytes = read_fixed_bytes<4>(reader);
                if (!bytes)
                    return std::unexpected(bytes.error());
                address.ip = boost::asio::ip::address_v4(*bytes);
            } else {
                auto bytes = read_fixed_bytes<16>(reader); // flow information and scope read as 0
                if (!bytes)
                    return std::unexpected(bytes.error());
                address.ip = boost::asio::ip::address_v6(*bytes);
            }
            return {};
        });
    if (!read)
        return std::unexpected(read.error());
    // The variant is left only after both tuple elements have been read, and a failure here
    // refuses the whole address.
    if (auto left = leave_variant(reader, *family); !left)
        return std::unexpected(left.error());
    return address;
}

Result<CustomAddress::Inline, DecodeError> read_inline(Reader& reader) {
    // Optionals tell a missing key from a zero value: a sent size of 0 is accepted, while no
    // "size" at all is an error. The two keys may come in either order.
    std::optional<std::uint64_t> size;
    std::optional<std::array<Byte, CustomAddress::inline_capacity>> bytes;
    auto read = read_fields(reader, [&](std::string_view key) -> Result<bool, DecodeError> {
        if (key == "size") {
            // Past the array's 30 bytes a size would read beyond the data.
            return read_field_once(size, key, [&] {
                return read_bounded(reader, CustomAddress::inline_capacity, "a size of at most 30");
            });
        }
        if (key == "data") {
            return read_field_once(bytes, key, [&] {
                return read_fixed_bytes<CustomAddress::inline_capacity>(reader);
            });
        }
        // False tells read_fields that the key is not one of this structure's own.
        return false;
    });
    if (!read)
        return std::unexpected(read.error());
    if (!size)
        return std::unexpected(missing_field("size"));
    if (!bytes)
        return std::unexpected(missing_field("data"));
    // The size fits in eight bits because it is at most 30. Bytes past the size are kept as they
    // came, so writing the value again gives the same 30 integers.
    return CustomAddress::Inline{static_cast<std::uint8_t>(*size), *bytes};
}

Result<std::variant<CustomAddress::Inline, Bytes>, DecodeError> read_custom_data(Reader& reader) {
    // Fixed text: callers rely on it.
    auto kind = enter_variant(reader, "enum CustomData");
    if (!kind)
        return std::unexpected(kind.error());
    // Starts as an Inline value, the first alternative, but that default is not returned: both
    // accepted names assign `data` and any other name returns an error.
    std::variant<CustomAddress::Inline, Bytes> data;
    if (kind->name == "Inline") {
        auto value = read_inline(reader);
        if (!value)
            return std::unexpected(value.error());
        data = *value;
    } else if (kind->name == "Heap") {
        auto value = reader.read_byte_buffer();
        if (!value)
            return std::unexpected(value.error());
        // Heap data has no length limit here, unlike Inline, and is moved to save a copy.
        data = *std::move(value);
    } else {
        return std::unexpected(unknown_variant(kind->name, {"Inline", "Heap"}));
    }
    if (auto left = leave_variant(reader, *kind); !left)
        return std::unexpected(left.error());
    return data;
}

// Collects "id" and "data" in whichever order they come and needs both. The id may be any unsigned
// 64-bit value, so it is read without a bound.
Result<CustomAddress, DecodeError> read_custom(Reader& reader) {
    std::optional<std::uint64_t> id;
    std::optional<std::variant<CustomAddress::Inline, Bytes>> data;
    auto read = read_fields(reader, [&](std::string_view key) -> Result<bool, DecodeError> {
        if (key == "id")
            return read_field_once(id, key, [&] { return reader.read_unsigned(); });
        if (key == "data")
            return read_field_once(data, key, [&] { return read_custom_data(reader); });
        return false;
    });
    if (!read)
        return std::unexpected(read.error());
    if (!id)
        return std::unexpected(missing_field("id"));
    if (!data)
        return std::unexpected(missing_field("data"));
    return CustomAddress{*id, *std::move(data)};
}

/// The entries of an "addrs" set, gathered by kind.
struct AddressSets {
    // Ordered and deduplicated as plain text, so two spellings of one URL, such as a host in upper
    // and in lower case, stay two entries.
    std::set<std::string> relay_urls;
    std::set<SocketAddress> ip_addresses;
    std::set<CustomAddress> custom;
};

Result<void, DecodeError> read_entry(Reader& reader, AddressSets& sets) {
    // Fixed text: callers rely on it.
    auto entry = enter_variant(reader, "enum AddressEntry");
    if (!entry)
        return std::unexpected(entry.error());
    if (entry->name == "Relay") {
        auto text = reader.read_text();
        if (!text)
            return std::unexpected(text.error());
        // The parsed URL serves only as a check and is then dropped; what goes into the set is the
        // text.
        auto url = url::Url::parse(*text);
        if (!url) {
            return std::unexpected(DecodeError::semantic(fmt::format(
                "invalid value: string \"{}\", expected a URL: {}", *text, url.error().message())));
        }
        // Kept as it came: a peer signed these bytes, and normalising them would change what
        // the signature is checked over. Where relays are compared, they compare as URLs.
        sets.relay_urls.insert(*std::move(text));
    } else if (entry->name == "Ip") {
        auto ip = read_ip(reader);
        if (!ip)
            return std::unexpected(ip.error());
        // Inserting an address the set already holds changes nothing, so a repeat on the wire is
        // merged and not refused.
        sets.ip_addresses.insert(*ip);
    } else if (entry->name == "Custom") {
        auto custom = read_custom(reader);
        if (!custom)
            return std::unexpected(custom.error());
        sets.custom.insert(*std::move(custom));
    } else {
        return std::unexpected(unknown_variant(entry->name, {"Relay", "Ip", "Custom"}));
    }
    return leave_variant(reader, *entry);
}

// Reads entries until `next` reports the end of the array. Kinds may be mixed in any order, since
// read_entry picks the set for each one. An empty array gives three empty sets and is not an
// error.
Result<AddressSets, DecodeError> read_address_sets(Reader& reader) {
    auto array = reader.enter_array();
    if (!array)
        return std::unexpected(array.error());
    AddressSets sets;
    for (;;) {
        auto more = reader.next(*array);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            return sets;
        if (auto read = read_entry(reader, sets); !read)
            return std::unexpected(read.error());
    }
}

// Two checks in turn: the length must be 32, then from_bytes must accept the bytes as a key. Bytes
// of the right length can therefore still be refused.
Result<addressing::EndpointId, DecodeError> read_endpoint_id(Reader& reader) {
    auto bytes = read_fixed_bytes<32>(reader);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto id = addressing::EndpointId::from_bytes(*bytes);
    if (!id) {
        return std::unexpected(
            DecodeError::semantic("invalid value: byte array, expected an Ed25519 public key"));
    }
    return *id;
}

} // namespace

// The order of keys and entries is part of the format, because this encoding ends up in the bytes
// that transport information is signed over. Changing it would make existing signatures fail.
void Codec<EndpointAddress>::write(Writer& writer, const EndpointAddress& address) {
    writer.begin_map(2);
    writer.write_text("id");
    writer.write_byte_integers(address.id.public_key());
    writer.write_text("addrs");
    // The array length is announced up front, so it must equal the number of entries the three
    // loops write: one relay, two IP addresses and no custom entry give 3. A new kind of address
    // must be added to this sum too.
    writer.begin_array(address.relay_urls.size() + address.ip_addresses.size() +
                       address.custom.size());
    for (const auto& relay : address.relay_urls) {
        writer.begin_map(1);
        writer.write_text("Relay");
        writer.write_text(relay);
    }
    for (const auto& ip : address.ip_addresses)
        write_ip(writer, ip);
    for (const auto& custom : address.custom)
        write_custom(writer, custom);
}

// Both keys are required, in either order. An "addrs" that is present but empty is accepted, while
// a missing one is an error.
Result<EndpointAddress, DecodeError> Codec<EndpointAddress>::read(Reader& reader) {
    std::optional<addressing::EndpointId> id;
    std::optional<AddressSets> sets;
    auto read = read_fields(reader, [&](std::string_view key) -> Result<bool, DecodeError> {
        if (key == "id")
            return read_field_once(id, key, [&] { return read_endpoint_id(reader); });
        if (key == "addrs")
            return read_field_once(sets, key, [&] { return read_address_sets(reader); });
        return false;
    });
    if (!read)
        return std::unexpected(read.error());
    if (!id)
        return std::unexpected(missing_field("id"));
    if (!sets)
        return std::unexpected(missing_field("addrs"));
    // The sets are moved out of the local `sets`, which is not used afterwards.
    return EndpointAddress{*id, std::move(sets->relay_urls), std::move(sets->ip_addresses),
                           std::move(sets->custom)};
}

} // namespace platform::cbor
