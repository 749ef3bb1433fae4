#include "platform/quic/path_choice.hpp"

#include <algorithm>

namespace platform::quic {

PathChoice::PathChoice(bool migrates, crypto::SeededRandom random)
    : migrates_(migrates), random_(std::move(random)) {}

PathChoice::Candidate* PathChoice::find(const Address& address) {
    const auto known = std::ranges::find_if(
        candidates_, [&](const Candidate& candidate) { return candidate.address == address; });
    return known == candidates_.end() ? nullptr : &*known;
}

PathChoice::Candidate* PathChoice::add(const Address& address, Clock::time_point now) {
    if (candidates_.size() >= candidates_bound)
        return nullptr;
    probing_until_ = now + probing_time;
    return &candidates_.emplace_back(Candidate{address, std::nullopt, now});
}

void PathChoice::learn(const Address& address, Clock::time_point now) {
    if (auto* known = find(address))
        known->ping_credit.reset();
    else
        add(address, now);
}

void PathChoice::heard_ping(const Address& from, Clock::time_point now) {
    if (auto* known = find(from)) {
        if (known->ping_credit)
            ++*known->ping_credit;
    } else if (auto* candidate = add(from, now)) {
        candidate->ping_credit = 1;
    }
}

void PathChoice::set_direct(bool direct) {
    direct_ = direct;
}

void PathChoice::heard_pong(const ProbeTransaction& transaction, const Address& from) {
    for (auto& candidate : candidates_) {
        if (candidate.outstanding == transaction && candidate.address == from)
            candidate.answered = true;
    }
}

void PathChoice::move_ended(bool succeeded) {
    if (!moving_to_)
        return;
    for (auto& candidate : candidates_) {
        if (candidate.address == *moving_to_)
            candidate.failed = !succeeded;
    }
    moving_to_.reset();
}

bool PathChoice::probing(Clock::time_point now) const {
    return !direct_ && probing_until_ && now < *probing_until_;
}

std::vector<PathChoice::Ping> PathChoice::due_pings(Clock::time_point now) {
    std::vector<Ping> due;
    if (!probing(now))
        return due;
    for (auto& candidate : candidates_) {
        if (candidate.failed || !candidate.next_ping || *candidate.next_ping > now ||
            candidate.ping_credit == 0u)
            continue;
        if (candidate.ping_credit)
            --*candidate.ping_credit;
        ProbeTransaction transaction;
        for (auto& byte : transaction)
            byte = static_cast<Byte>(random_.next_u64());
        candidate.outstanding = transaction;
        candidate.next_ping = now + ping_interval;
        due.push_back({candidate.address, transaction});
    }
    return due;
}

std::optional<PathChoice::Address> PathChoice::due_move(Clock::time_point now) {
    if (!migrates_ || direct_ || moving_to_)
        return std::nullopt;
    if (last_move_ && now < *last_move_ + move_interval)
        return std::nullopt;
    const auto answered = std::ranges::find_if(candidates_, [](const Candidate& candidate) {
        return candidate.answered && !candidate.failed;
    });
    if (answered == candidates_.end())
        return std::nullopt;
    moving_to_ = answered->address;
    last_move_ = now;
    return moving_to_;
}

std::optional<PathChoice::Clock::time_point> PathChoice::next_wake() const {
    std::optional<Clock::time_point> wake;
    const auto consider = [&](Clock::time_point at) { wake = wake ? std::min(*wake, at) : at; };
    if (!direct_ && probing_until_) {
        for (const auto& candidate : candidates_) {
            if (!candidate.failed && candidate.ping_credit != 0u && candidate.next_ping &&
                *candidate.next_ping < *probing_until_)
                consider(*candidate.next_ping);
        }
    }
    const bool may_move = migrates_ && !direct_ && !moving_to_ &&
                          std::ranges::any_of(candidates_, [](const Candidate& candidate) {
                              return candidate.answered && !candidate.failed;
                          });
    if (may_move)
        consider(last_move_ ? *last_move_ + move_interval : Clock::time_point{});
    return wake;
}

} // namespace platform::quic
