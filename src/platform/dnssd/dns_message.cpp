/*
 * Translates between wire bytes and `DnsMessage`, with ldns doing the parsing and writing. Reading
 * checks size and entry counts, lets ldns parse, walks the raw bytes again to check data lengths,
 * and then copies names and fields out of the ldns packet. Writing builds ldns records from the
 * message and serialises them. Bad input gives nothing, whereas a message that cannot be written
 * breaks an invariant, so callers must keep labels, names and strings within their limits.
 */
#include "platform/dnssd/dns_message.hpp"

#include "platform/base/ascii.hpp"
#include "platform/base/big_endian.hpp"
#include "platform/base/invariant.hpp"

#include <algorithm>
#include <cstdlib>
#include <ldns/ldns.h>
#include <memory>

namespace platform::dnssd {
namespace {

// ldns keeps multicast DNS's extra top bit (cache-flush in records, unicast-response in
// questions) inside the class it reports.
constexpr std::uint16_t class_mask = 0x7fff;
constexpr std::uint16_t cache_flush_bit = 0x8000;

// Frees the packet along with the records in it, so the one owner covers everything ldns allocated
// for a message.
struct PacketFree {
    void operator()(ldns_pkt* packet) const { ldns_pkt_free(packet); }
};
using PacketPtr = std::unique_ptr<ldns_pkt, PacketFree>;

// The four entry counts of a DNS header stand at offsets 4, 6, 8 and 10: questions, answers,
// authority, additional. The caller makes sure that `wire` holds a whole header.
std::size_t header_count(ByteView wire, std::size_t at) {
    return read_big_endian<std::uint16_t>(wire, at);
}

/// The labels of a name rdf, which ldns keeps uncompressed in wire form.
std::optional<DnsName> name_of(const ldns_rdf* rdf) {
    // The type is checked first because the bytes of another field type would be misread as label
    // lengths.
    if (rdf == nullptr || ldns_rdf_get_type(rdf) != LDNS_RDF_TYPE_DNAME)
        return std::nullopt;
    const auto* data = ldns_rdf_data(rdf);
    const std::size_t size = ldns_rdf_size(rdf);
    DnsName name;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = data[at++];
        // The zero byte ends the name and must be the last one: 3 "foo" 0 has size 5 and gives the
        // single label "foo". Bytes after the zero, or no zero at all, give nothing.
        if (length == 0)
            return at == size ? std::optional(std::move(name)) : std::nullopt;
        // The limit of 63 also shuts out compression pointers, whose first byte is 192 or more.
        if (length > 63 || at + length > size)
            return std::nullopt;
        name.labels.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> int16_of(const ldns_rdf* rdf) {
    if (rdf == nullptr || ldns_rdf_size(rdf) != 2)
        return std::nullopt;
    const auto* data = ldns_rdf_data(rdf);
    return read_big_endian<std::uint16_t>(ByteView(data, 2), 0);
}

template <std::size_t N> std::optional<ByteArray<N>> address_of(const ldns_rr* rr) {
    // The size must match exactly, since the copy below reads N bytes whatever the field holds.
    if (ldns_rr_rd_count(rr) != 1 || ldns_rdf_size(ldns_rr_rdf(rr, 0)) != N)
        return std::nullopt;
    ByteArray<N> address;
    std::copy_n(ldns_rdf_data(ldns_rr_rdf(rr, 0)), N, address.begin());
    return address;
}

std::optional<TxtData> txt_of(const ldns_rr* rr) {
    TxtData txt;
    for (std::size_t i = 0; i < ldns_rr_rd_count(rr); ++i) {
        const ldns_rdf* rdf = ldns_rr_rdf(rr, i);
        const std::size_t size = ldns_rdf_size(rdf);
        // An empty field is refused before `data[0]` is read below.
        if (ldns_rdf_get_type(rdf) != LDNS_RDF_TYPE_STR || size == 0)
            return std::nullopt;
        const auto* data = ldns_rdf_data(rdf);
        // ldns keeps the length byte in front of the text: "a=1" is stored as 3 and three
        // characters, so 3 + 1 equals the size 4.
        if (data[0] + 1u != size)
            return std::nullopt;
        txt.strings.emplace_back(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    return txt;
}

/// The data of a record of one of the service discovery types; nothing when it is malformed.
/// ldns hands over records whose field count differs from their type's, so each count is
/// checked before a field is read.
std::optional<RecordData> data_of(const ldns_rr* rr) {
    switch (static_cast<std::uint16_t>(ldns_rr_get_type(rr))) {
    case record_type::ptr: {
        if (ldns_rr_rd_count(rr) != 1)
            return std::nullopt;
        auto target = name_of(ldns_rr_rdf(rr, 0));
        if (!target)
            return std::nullopt;
        return PtrData{std::move(*target)};
    }
    case record_type::srv: {
        if (ldns_rr_rd_count(rr) != 4)
            return std::nullopt;
        auto priority = int16_of(ldns_rr_rdf(rr, 0));
        auto weight = int16_of(ldns_rr_rdf(rr, 1));
        auto port = int16_of(ldns_rr_rdf(rr, 2));
        auto target = name_of(ldns_rr_rdf(rr, 3));
        if (!priority || !weight || !port || !target)
            return std::nullopt;
        return SrvData{*priority, *weight, *port, std::move(*target)};
    }
    case record_type::txt: {
        auto txt = txt_of(rr);
        if (!txt)
            return std::nullopt;
        return std::move(*txt);
    }
    case record_type::a: {
        auto address = address_of<4>(rr);
        if (!address)
            return std::nullopt;
        return AData{*address};
    }
    case record_type::aaaa: {
        auto address = address_of<16>(rr);
        if (!address)
            return std::nullopt;
        return AaaaData{*address};
    }
    default:
        // Other types are kept without data, so their presence does not make the whole message
        // unreadable.
        return OtherData{};
    }
}

std::uint16_t class_of(const ldns_rr* rr) {
    return static_cast<std::uint16_t>(ldns_rr_get_class(rr));
}

/// Appends the records of class IN in `list`; false when one of them is malformed.
bool read_records(const ldns_rr_list* list, std::vector<DnsRecord>& records) {
    for (std::size_t i = 0; i < ldns_rr_list_rr_count(list); ++i) {
        const ldns_rr* rr = ldns_rr_list_rr(list, i);
        // Class 0x8001 is IN with the top bit set and passes as 1. Records of other classes are
        // skipped before their name or data is looked at, so these cannot fail the message here.
        if ((class_of(rr) & class_mask) != LDNS_RR_CLASS_IN)
            continue;
        auto name = name_of(ldns_rr_owner(rr));
        auto data = data_of(rr);
        if (!name || !data)
            return false;
        records.push_back(
            DnsRecord{std::move(*name), static_cast<std::uint16_t>(ldns_rr_get_type(rr)),
                      (class_of(rr) & cache_flush_bit) != 0, ldns_rr_ttl(rr), std::move(*data)});
    }
    return true;
}

bool read_questions(const ldns_rr_list* list, std::vector<DnsQuestion>& questions) {
    for (std::size_t i = 0; i < ldns_rr_list_rr_count(list); ++i) {
        const ldns_rr* rr = ldns_rr_list_rr(list, i);
        // The top bit of a question's class is masked off and not kept, so a request for a unicast
        // answer reads like any other question.
        if ((class_of(rr) & class_mask) != LDNS_RR_CLASS_IN)
            continue;
        auto name = name_of(ldns_rr_owner(rr));
        if (!name)
            return false;
        questions.push_back(
            DnsQuestion{std::move(*name), static_cast<std::uint16_t>(ldns_rr_get_type(rr))});
    }
    return true;
}

/// Moves `pos` past the name there, compressed or not.
bool skip_name(ByteView wire, std::size_t& pos) {
    ldns_rdf* name = nullptr;
    // ldns moves `pos` by the bytes the name takes at this place, two for a bare pointer, not by
    // its expanded length. The name it allocates is of no use here and is freed.
    if (ldns_wire2dname(&name, wire.data(), wire.size(), &pos) != LDNS_STATUS_OK)
        return false;
    ldns_rdf_deep_free(name);
    return true;
}

/// Whether the data from `pos` to `end` is exactly the fields of its type, for the types read.
bool fields_fill(ByteView wire, std::uint16_t type, std::size_t pos, std::size_t end) {
    switch (type) {
    case record_type::a:
        // The caller puts `end` at or after `pos`, so the subtraction cannot wrap around.
        return end - pos == 4;
    case record_type::aaaa:
        return end - pos == 16;
    case record_type::ptr:
        return skip_name(wire, pos) && pos == end;
    case record_type::srv:
        pos += 6; // priority, weight, port
        // With six bytes of data or fewer there is no room for a target, and without the first
        // test a name would be read from the next record. The last test refuses a name that stops
        // short of `end` or runs past it.
        return pos < end && skip_name(wire, pos) && pos == end;
    default:
        return true;
    }
}

/// ldns reads a record's fields and passes over whatever its data length leaves beyond them, so
/// an address record with bytes to spare would be read by its first ones. Whether each record
/// this layer reads is exactly as long as its fields; `wire` has been read by ldns already.
bool has_exact_record_data(ByteView wire) {
    // Walks the message a second time by hand: header, questions, then records. An A record with a
    // data length of 6 has `end - pos` equal to 6 and not 4, so the message is refused.
    std::size_t pos = LDNS_HEADER_SIZE;
    for (std::size_t i = 0; i < header_count(wire, 4); ++i) {
        if (!skip_name(wire, pos) || pos + 4 > wire.size())
            return false;
        pos += 4; // type, class
    }
    // Authority records are counted although they are not kept, since they lie between the answers
    // and the additional records and must be walked over.
    const std::size_t records =
        header_count(wire, 6) + header_count(wire, 8) + header_count(wire, 10);
    for (std::size_t i = 0; i < records; ++i) {
        if (!skip_name(wire, pos) || pos + 10 > wire.size())
            return false;
        const std::uint16_t type = read_big_endian<std::uint16_t>(wire, pos);
        // The data length sits 8 bytes after the name, behind type (2), class (2) and time to live
        // (4).
        const std::size_t end = pos + 10 + read_big_endian<std::uint16_t>(wire, pos + 8);
        pos += 10; // type, class, time to live, data length
        if (end > wire.size() || !fields_fill(wire, type, pos, end))
            return false;
        // Set outright because `fields_fill` moves only its own copy of `pos`.
        pos = end;
    }
    return true;
}

ldns_rdf* name_rdf(const DnsName& name) {
    Bytes wire;
    for (const auto& label : name.labels) {
        // An empty label would write the zero that ends a name, and a length above 63 would read
        // as something other than a plain label.
        if (label.empty() || label.size() > 63)
            invariant_broken("a DNS label holds 1 to 63 bytes");
        wire.push_back(static_cast<Byte>(label.size()));
        wire.insert(wire.end(), label.begin(), label.end());
    }
    wire.push_back(0);
    // The limit counts length bytes and the final zero: "foo", "local" takes 1 + 3 + 1 + 5 + 1 =
    // 11 bytes.
    if (wire.size() > LDNS_MAX_DOMAINLEN)
        invariant_broken("a DNS name holds at most 255 bytes");
    return ldns_dname_new_frm_data(static_cast<std::uint16_t>(wire.size()), wire.data());
}

ldns_rdf* string_rdf(const std::string& text) {
    if (text.size() > 255)
        invariant_broken("a TXT string holds at most 255 bytes");
    // Braces make a single element that holds the length; an empty text therefore becomes one zero
    // byte.
    Bytes wire{static_cast<Byte>(text.size())};
    wire.insert(wire.end(), text.begin(), text.end());
    return ldns_rdf_new_frm_data(LDNS_RDF_TYPE_STR, wire.size(), wire.data());
}

// Adds the fields in wire order, the order in which `data_of` reads them. The record takes over
// each pushed field, so nothing is freed here. The variant must suit the record's type, which is
// set separately and not compared with it.
void push_data(ldns_rr* rr, const RecordData& data) {
    struct Pusher {
        ldns_rr* rr;
        void operator()(const PtrData& ptr) const { ldns_rr_push_rdf(rr, name_rdf(ptr.target)); }
        void operator()(const SrvData& srv) const {
            for (std::uint16_t field : {srv.priority, srv.weight, srv.port})
                ldns_rr_push_rdf(rr, ldns_native2rdf_int16(LDNS_RDF_TYPE_INT16, field));
            ldns_rr_push_rdf(rr, name_rdf(srv.target));
        }
        void operator()(const TxtData& txt) const {
            // A TXT record holds at least one string; an empty one says "no attributes".
            if (txt.strings.empty())
                ldns_rr_push_rdf(rr, string_rdf(""));
            for (const auto& text : txt.strings)
                ldns_rr_push_rdf(rr, string_rdf(text));
        }
        void operator()(const AData& a) const {
            ldns_rr_push_rdf(rr, ldns_rdf_new_frm_data(LDNS_RDF_TYPE_A, 4, a.address.data()));
        }
        void operator()(const AaaaData& aaaa) const {
            ldns_rr_push_rdf(rr,
                             ldns_rdf_new_frm_data(LDNS_RDF_TYPE_AAAA, 16, aaaa.address.data()));
        }
        void operator()(const OtherData&) const {
            invariant_broken("a record of unknown type cannot be written");
        }
    };
    std::visit(Pusher{rr}, data);
}

} // namespace

bool same_label(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool DnsName::same_as(const DnsName& other) const {
    // Compared label by label, so the single label "a.b" differs from the two labels "a" and "b".
    return std::ranges::equal(labels, other.labels, same_label);
}

std::optional<DnsMessage> parse_dns_message(ByteView wire) {
    // The lower bound lets the header counts below be read without running past the end.
    if (wire.size() < LDNS_HEADER_SIZE || wire.size() > max_message_size)
        return std::nullopt;
    std::size_t entries = 0;
    for (std::size_t at = 4; at < LDNS_HEADER_SIZE; at += 2)
        entries += header_count(wire, at);
    // The counts are added up before ldns sees the message, so a short packet that claims 65535
    // records in a section is dropped without being parsed.
    if (entries > max_message_entries)
        return std::nullopt;
    ldns_pkt* raw = nullptr;
    if (ldns_wire2pkt(&raw, wire.data(), wire.size()) != LDNS_STATUS_OK)
        return std::nullopt;
    // Owned from here on, so each return below frees the packet.
    const PacketPtr packet(raw);
    // The length check comes last, as it relies on ldns having parsed the same bytes.
    if (ldns_pkt_get_opcode(raw) != LDNS_PACKET_QUERY ||
        ldns_pkt_get_rcode(raw) != LDNS_RCODE_NOERROR || ldns_pkt_tc(raw) ||
        !has_exact_record_data(wire)) {
        return std::nullopt;
    }
    DnsMessage message;
    message.id = ldns_pkt_id(raw);
    message.is_response = ldns_pkt_qr(raw);
    // Answers come before additional records in `records`. One malformed entry of class IN drops
    // the whole message, so no half-read message gets out.
    if (!read_questions(ldns_pkt_question(raw), message.questions) ||
        !read_records(ldns_pkt_answer(raw), message.records) ||
        !read_records(ldns_pkt_additional(raw), message.records)) {
        return std::nullopt;
    }
    return message;
}

Bytes encode_dns_message(const DnsMessage& message) {
    const PacketPtr packet(ldns_pkt_new());
    ldns_pkt_set_id(packet.get(), message.id);
    ldns_pkt_set_qr(packet.get(), message.is_response);
    // Multicast DNS wants the authoritative bit set in responses and clear in queries, so it
    // follows the response bit.
    ldns_pkt_set_aa(packet.get(), message.is_response);
    for (const auto& question : message.questions) {
        ldns_rr* rr = ldns_rr_new();
        ldns_rr_set_question(rr, true);
        ldns_rr_set_owner(rr, name_rdf(question.name));
        ldns_rr_set_type(rr, static_cast<ldns_rr_type>(question.type));
        ldns_rr_set_class(rr, LDNS_RR_CLASS_IN);
        // The packet takes over the record and raises the section's count in the header.
        ldns_pkt_push_rr(packet.get(), LDNS_SECTION_QUESTION, rr);
    }
    for (const auto& record : message.records) {
        ldns_rr* rr = ldns_rr_new();
        ldns_rr_set_owner(rr, name_rdf(record.name));
        ldns_rr_set_type(rr, static_cast<ldns_rr_type>(record.type));
        const std::uint16_t flush = record.cache_flush ? cache_flush_bit : 0;
        // Puts back the bit that `read_records` splits off: 1 with the flush bit gives 0x8001.
        ldns_rr_set_class(rr, static_cast<ldns_rr_class>(LDNS_RR_CLASS_IN | flush));
        ldns_rr_set_ttl(rr, record.ttl);
        push_data(rr, record.data);
        // Every record goes out as an answer, also one that was read from an additional section.
        ldns_pkt_push_rr(packet.get(), LDNS_SECTION_ANSWER, rr);
    }
    std::uint8_t* wire = nullptr;
    std::size_t size = 0;
    if (ldns_pkt2wire(&wire, packet.get(), &size) != LDNS_STATUS_OK)
        invariant_broken("ldns could not write a message it built");
    Bytes bytes(wire, wire + size);
    // ldns allocates the buffer with malloc, so it is copied and then released with free.
    std::free(wire);
    return bytes;
}

} // namespace platform::dnssd
