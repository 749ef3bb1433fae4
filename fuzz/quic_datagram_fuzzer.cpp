// Feeds datagrams to a bound endpoint, as its socket and a relay would: the input is a run of
// datagrams, each after a two-byte big-endian length. Nothing a datagram says may end the process.

#include "platform/quic/endpoint_core.hpp"

#include <boost/asio/post.hpp>
#include <future>

namespace {

using namespace platform;
using namespace platform::quic;

std::shared_ptr<EndpointCore>& endpoint() {
    // Kept for the whole run: binding for each input would measure the bind.
    static auto* core = new std::shared_ptr<EndpointCore>([] {
        crypto::SecretArray<32> seed(ByteArray<32>{42});
        Alpn alpn;
        alpn.fill(1);
        auto bound = EndpointCore::bind(
            {crypto::Ed25519KeyPair::from_seed(seed),
             TransportConfig{},
             nullptr,
             addressing::SocketAddress{boost::asio::ip::address_v4::loopback(), 0},
             std::nullopt,
             {alpn}});
        if (!bound)
            invariant_broken(bound.error().message());
        return std::move(*bound);
    }());
    return *core;
}

std::vector<ByteView> split(ByteView input) {
    std::vector<ByteView> datagrams;
    while (input.size() >= 2) {
        const std::size_t size = std::min<std::size_t>(input[0] << 8 | input[1], input.size() - 2);
        datagrams.push_back(input.subspan(2, size));
        input = input.subspan(2 + size);
    }
    return datagrams;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& core = endpoint();
    // A peer on loopback's discard port, and one behind a relay the endpoint does not have:
    // what the endpoint answers goes nowhere. Datagrams take turns between the two.
    const Carrier direct = DirectCarrier{{boost::asio::ip::address_v4::loopback(), 9}};
    const Carrier relayed = RelayedCarrier{0, {}};
    std::promise<void> done;
    boost::asio::post(core->context(), [&] {
        bool turn = false;
        for (const auto datagram : split({data, size}))
            core->receive((turn = !turn) ? direct : relayed, datagram);
        core->flush_touched();
        done.set_value();
    });
    done.get_future().wait();
    return 0;
}
