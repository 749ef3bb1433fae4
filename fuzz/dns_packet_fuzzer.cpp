// Reads arbitrary bytes as a multicast DNS packet and the announcements of the "corvanev1" type
// in it. Beyond not crashing, every announcement read must survive being announced again: its
// own records, written and read back, give the same instance and data.

#include "platform/base/invariant.hpp"
#include "platform/dnssd/dns_message.hpp"
#include "platform/dnssd/service_records.hpp"

#include <cstddef>
#include <cstdint>

namespace {

using namespace platform::dnssd;

const ServiceType service_type = *ServiceType::from_name("corvanev1");

void check_round_trip(const HeardAnnouncement& heard) {
    const auto wire =
        encode_dns_message(announcement_message(service_type, heard.announcement, heard.ttl));
    const auto message = parse_dns_message(wire);
    if (!message)
        platform::invariant_broken("an announcement written from what was read does not parse");
    const auto again = read_announcements(service_type, *message);
    if (again.size() != 1 || again[0].announcement.key != heard.announcement.key ||
        again[0].announcement.data != heard.announcement.data || again[0].ttl != heard.ttl) {
        platform::invariant_broken("an announcement changed on being written and read again");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto message = parse_dns_message({data, size});
    if (!message)
        return 0;
    (void)asks_about(service_type, InstanceKey{}, *message);
    for (const auto& heard : read_announcements(service_type, *message))
        check_round_trip(heard);
    return 0;
}
