/*
 * Checks how address probe messages are built, recognised, answered and read, first as plain
 * functions on bytes and then through a running server over UDP. A transaction id goes into
 * address_request, answer_address_request turns the request and its sender's endpoint into an
 * answer, and read_address_answer gives that endpoint back only for the same id. Fixed hex
 * messages pin the layout, and tables of malformed ones pin what is refused.
 */
#include "platform/relay/address_probe.hpp"
#include "platform/relay/relay_fixture.hpp"
#include "support/hex_bytes.hpp"

#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

namespace platform::relay {
namespace {

using boost::asio::ip::make_address;
using boost::asio::ip::udp;
using test_support::hex_bytes;

// The same twelve bytes stand after the cookie in the hex messages below, so those can be compared
// with a built request or read back with this id.
const ProbeTransaction sample_id = {0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34,
                                    0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae};

TEST(AddressProbe, AnAnswerNamesTheAddressTheRequestCameFrom) {
    struct Case {
        udp::endpoint from;
        udp::endpoint named;
    };
    const Case cases[] = {
        {{make_address("127.0.0.1"), 5000}, {make_address("127.0.0.1"), 5000}},
        {{make_address("203.0.113.7"), 65535}, {make_address("203.0.113.7"), 65535}},
        {{make_address("2001:db8::1"), 443}, {make_address("2001:db8::1"), 443}},
        // An IPv4 client seen through a dual-stack socket learns its IPv4 address.
        {{make_address("::ffff:192.0.2.1"), 9}, {make_address("192.0.2.1"), 9}},
    };
    for (const auto& c : cases) {
        const auto id = random_probe_transaction();
        const auto request = address_request(id);
        EXPECT_TRUE(is_address_probe_message(request));
        const auto answer = answer_address_request(request, c.from);
        ASSERT_TRUE(answer.has_value()) << c.from;
        // A request is 20 bytes of header and 24 of padding attribute, 44 in all. An IPv4 answer
        // takes 20 + 12 = 32 bytes and an IPv6 one 20 + 24 = 44, so the IPv6 row meets this bound
        // exactly.
        EXPECT_LE(answer->size(), request.size()) << "an answer is never longer than its request";
        EXPECT_TRUE(is_address_probe_message(*answer));
        EXPECT_EQ(read_address_answer(*answer, id), c.named) << c.from;
        auto other = id;
        // One flipped bit in the last byte is enough to make it another transaction, so the
        // comparison has to reach the end of the id.
        other[11] ^= 1;
        EXPECT_FALSE(read_address_answer(*answer, other).has_value()) << "another transaction";
        EXPECT_FALSE(read_address_answer(request, id).has_value()) << "a request is no answer";
    }
}

TEST(AddressProbe, MessagesHaveTheStandardLayout) {
    // A request: binding request, 24 bytes of attributes, cookie, id, PADDING of 20 zero bytes.
    EXPECT_EQ(address_request(sample_id),
              hex_bytes({"0001 0018 2112a442 b7e7a701bc34d686fa87dfae", "0026 0014",
                         "0000000000000000000000000000000000000000"}));
    EXPECT_EQ(
        *answer_address_request(address_request(sample_id), {make_address("192.0.2.1"), 32853}),
        hex_bytes({"0101 000c 2112a442 b7e7a701bc34d686fa87dfae", "0020 0008 0001 a147 e112a643"}));
    // RFC 5769's sample IPv4 response, with attributes before and after the address.
    const auto sample =
        hex_bytes({"0101 003c 2112a442 b7e7a701bc34d686fa87dfae",
                   "8022 000b 74657374 20766563 746f7220", "0020 0008 0001a147 e112a643",
                   "0008 0014 2b91f599 fd9e90c3 8c7489f9 2af9ba53 f06be7d7", "8028 0004 c07d4c96"});
    // The first attribute declares 11 bytes (000b) but occupies 12. A reader that did not round
    // lengths up to a multiple of four would miss the address attribute that follows.
    EXPECT_EQ(read_address_answer(sample, sample_id),
              udp::endpoint(make_address("192.0.2.1"), 32853));
    // An IPv6 address is XORed with the cookie and then the transaction id: 20010db8 ^ 2112a442 =
    // 0113a9fa, and the next group 12345678 ^ b7e7a701 = a5d3f179. Reading it therefore needs the
    // right id for the last twelve bytes.
    const auto ipv6 = hex_bytes({"0101 0018 2112a442 b7e7a701bc34d686fa87dfae",
                                 "0020 0014 0002a147 0113a9fa a5d3f179 bc25f4b5 bed2b9d9"});
    EXPECT_EQ(read_address_answer(ipv6, sample_id),
              udp::endpoint(make_address("2001:db8:1234:5678:11:2233:4455:6677"), 32853));
}

TEST(AddressProbe, ServesNothingButWellFormedRequestsAsLongAsTheirAnswers) {
    const udp::endpoint ipv4_peer(make_address("192.0.2.1"), 1);
    const udp::endpoint ipv6_peer(make_address("2001:db8::1"), 1);
    // Cookie and id only; a row puts its own type and length in front, which is where most of the
    // rows go wrong.
    const std::string header = "2112a442 b7e7a701bc34d686fa87dfae";
    struct Case {
        std::string_view name;
        Bytes request;
        udp::endpoint from;
    };
    // The two short rows are well formed and fail on size alone: 28 bytes against an IPv4 answer
    // of 32, and 32 bytes against an IPv6 answer of 44. The two length rows declare 28 and 20
    // bytes where 24 follow the header.
    const Case cases[] = {
        {"empty", {}, ipv4_peer},
        {"without attributes", hex_bytes({"0001 0000", header}), ipv4_peer},
        {"shorter than an IPv4 answer", hex_bytes({"0001 0008", header, "0026 0004 00000000"}),
         ipv4_peer},
        {"shorter than an IPv6 answer",
         hex_bytes({"0001 000c", header, "0026 0008 0000000000000000"}), ipv6_peer},
        {"an answer", hex_bytes({"0101 0018", header, "0026 0014", std::string(40, '0')}),
         ipv4_peer},
        {"another method", hex_bytes({"0003 0018", header, "0026 0014", std::string(40, '0')}),
         ipv4_peer},
        {"a length beyond the message",
         hex_bytes({"0001 001c", header, "0026 0014", std::string(40, '0')}), ipv4_peer},
        {"a length short of the message",
         hex_bytes({"0001 0014", header, "0026 0014", std::string(40, '0')}), ipv4_peer},
        {"no cookie",
         hex_bytes(
             {"0001 0018 2112a443 b7e7a701bc34d686fa87dfae", "0026 0014", std::string(40, '0')}),
         ipv4_peer},
        {"a QUIC packet", hex_bytes({"c000 0018", header, "0026 0014", std::string(40, '0')}),
         ipv4_peer},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(answer_address_request(c.request, c.from).has_value()) << c.name;
    // The counterpart to the refusals: 44 bytes of request for 44 bytes of answer is just enough,
    // so equal length must pass.
    EXPECT_TRUE(answer_address_request(address_request(sample_id), ipv6_peer).has_value());
}

TEST(AddressProbe, TellsProbeMessagesFromQuicPackets) {
    EXPECT_TRUE(is_address_probe_message(address_request(sample_id)));
    // Both with the cookie at bytes 4 to 7: only the first two bits tell them apart.
    const Bytes quic_long = hex_bytes({"c0 000000 2112a442 b7e7a701bc34d686fa87dfae"});
    // The top two bits are 01 in 40 and 11 in c0, while a probe message has 00 there.
    const Bytes quic_short = hex_bytes({"40 000000 2112a442 b7e7a701bc34d686fa87dfae"});
    EXPECT_FALSE(is_address_probe_message(quic_long));
    EXPECT_FALSE(is_address_probe_message(quic_short));
    auto truncated = address_request(sample_id);
    // One byte less than the 20-byte header, so there is no complete message to recognise.
    truncated.resize(19);
    EXPECT_FALSE(is_address_probe_message(truncated));
}

TEST(AddressProbe, RefusesAnswersItCannotRead) {
    const std::string header = "2112a442 b7e7a701bc34d686fa87dfae";
    // The declared message length is right in each row, so the refusal has to come from the type
    // or the attribute. In the second row, for instance, the attribute claims 8 bytes and only 4
    // are left.
    const std::pair<std::string_view, Bytes> cases[] = {
        {"no address", hex_bytes({"0101 0008", header, "8022 0004 74657374"})},
        {"an attribute past the end", hex_bytes({"0101 0008", header, "0020 0008 0001a147"})},
        {"an unknown family", hex_bytes({"0101 000c", header, "0020 0008 0003a147 e112a643"})},
        {"an IPv4 address of IPv6 length",
         hex_bytes({"0101 0018", header, "0020 0014 0001a147", std::string(32, '0')})},
        {"a value too short", hex_bytes({"0101 0008", header, "0020 0002 0001 0000"})},
        {"an error answer", hex_bytes({"0111 000c", header, "0020 0008 0001a147 e112a643"})},
    };
    for (const auto& [name, answer] : cases)
        EXPECT_FALSE(read_address_answer(answer, sample_id).has_value()) << name;
}

using testing::RelayTest;

TEST_F(RelayTest, TheServerAnswersProbesOnItsPortAndDropsShortRequests) {
    start_server();
    udp::socket socket(context, udp::endpoint(make_address("127.0.0.1"), 0));
    const udp::endpoint server_address(make_address("127.0.0.1"), server->port());
    const auto short_id = random_probe_transaction();
    auto short_request = address_request(short_id);
    short_request.resize(20);
    // Clears the low byte of the length field, 24 before, to match the bare header. The request is
    // then well formed, and its size is the only reason to drop it.
    short_request[3] = 0; // no attributes
    const auto id = random_probe_transaction();
    socket.send_to(boost::asio::buffer(short_request), server_address);
    socket.send_to(boost::asio::buffer(address_request(id)), server_address);

    // Loopback keeps the order: had the short request been answered, its answer came first.
    std::array<Byte, 1500> buffer;
    std::optional<std::size_t> received;
    udp::endpoint sender;
    // Both datagrams are sent before this receive starts; the system queues the answer on the
    // bound socket until then. The buffer, sender and result are locals captured by reference, so
    // they have to live until the handler has run.
    socket.async_receive_from(boost::asio::buffer(buffer), sender,
                              [&](boost::system::error_code error, std::size_t size) {
                                  // After an error the result stays empty, so the wait below
                                  // cannot take a failed receive for an answer.
                                  if (!error)
                                      received = size;
                              });
    ASSERT_TRUE(run_until([&] { return received.has_value(); }));
    const ByteView answer(buffer.data(), *received);
    EXPECT_EQ(sender, server_address);
    // The distinct ids tell which request was answered: this one must read with id and, below, not
    // with short_id.
    EXPECT_EQ(read_address_answer(answer, id), socket.local_endpoint());
    EXPECT_FALSE(read_address_answer(answer, short_id).has_value());
}

} // namespace
} // namespace platform::relay
