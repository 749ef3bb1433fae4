/*
 * Decides which refused connections get a log line of their own and folds the rest into counts.
 * note() first spends an address's burst and then counts; sum() turns the counts into lines,
 * zeroes them and forgets addresses that stayed quiet.
 */
#include "platform/relay/refusal_digest.hpp"

#include <fmt/format.h>

namespace platform::relay {

bool RefusalDigest::note(const ClientAddress& from) {
    auto known = refused_.find(from);
    if (known == refused_.end()) {
        if (refused_.size() >= address_limit_) {
            ++others_;
            return false;
        }
        known = refused_.emplace(from, Refused{}).first;
    }
    auto& refused = known->second;
    refused.in_interval = true;
    if (refused.told < burst_) {
        ++refused.told;
        return true;
    }
    ++refused.counted;
    return false;
}

std::vector<std::string> RefusalDigest::sum(std::chrono::milliseconds interval) {
    const auto seconds = std::chrono::duration<double>(interval).count();
    std::vector<std::string> lines;
    for (auto entry = refused_.begin(); entry != refused_.end();) {
        auto& refused = entry->second;
        // An entry stays only if note() touched it since the last call, and while it stays `told`
        // is not reset. With a burst of 3, five refusals give three lines of their own and a sum
        // of 2; five more in the next interval give a sum of 5.
        if (!std::exchange(refused.in_interval, false)) {
            entry = refused_.erase(entry);
            continue;
        }
        if (refused.counted > 0)
            lines.push_back(fmt::format("refused {} more connections from {} in the last {:g} s",
                                        std::exchange(refused.counted, 0), entry->first.text(),
                                        seconds));
        ++entry;
    }
    if (others_ > 0)
        lines.push_back(
            fmt::format("refused {} connections from other addresses in the last {:g} s",
                        std::exchange(others_, 0), seconds));
    return lines;
}

} // namespace platform::relay
