/*
 * Decides when to ping a peer's possible direct addresses and when to move the connection to one
 * that answered. Addresses come in through learn and heard_ping and share one bounded candidate
 * list; due_pings sends to them, heard_pong marks those that answered, and due_move offers one of
 * these. Each offered move stays open until move_ended or move_refused reports back, and no other
 * is offered meanwhile. No timer runs here: the caller passes the time in and asks next_wake when
 * to call again.
 */
#include "platform/quic/path_choice.hpp"

#include <algorithm>

namespace platform::quic {

PathChoice::PathChoice(bool migrates, crypto::SeededRandom random)
    : migrates_(migrates), random_(std::move(random)) {}

// The pointer is good only until the list grows, since emplace_back may move the candidates.
PathChoice::Candidate* PathChoice::find(const Address& address) {
    const auto known = std::ranges::find_if(
        candidates_, [&](const Candidate& candidate) { return candidate.address == address; });
    return known == candidates_.end() ? nullptr : &*known;
}

PathChoice::Candidate* PathChoice::add(const Address& address, bool vouched,
                                       Clock::time_point now) {
    Candidate* slot = nullptr;
    if (candidates_.size() < candidates_bound) {
        slot = &candidates_.emplace_back();
    } else if (vouched) {
        const auto unvouched = std::ranges::find_if(candidates_, [](const Candidate& candidate) {
            return candidate.ping_credit.has_value();
        });
        // The whole slot is overwritten below, so the pings, answer and failure of the address
        // that gives way do not pass to the new one.
        if (unvouched != candidates_.end())
            slot = &*unvouched;
    }
    if (slot == nullptr)
        return nullptr;
    *slot = Candidate{address};
    // Due at once, but an unvouched address starts with a credit of 0 and waits until heard_ping
    // raises it.
    slot->next_ping = now;
    if (vouched)
        probing_until_ = now + probing_time;
    else
        slot->ping_credit = 0;
    return slot;
}

// An address already vouched for changes nothing here, so hearing of it repeatedly does not
// prolong probing.
void PathChoice::learn(const Address& address, Clock::time_point now) {
    auto* known = find(address);
    if (known == nullptr) {
        add(address, true, now);
    } else if (known->ping_credit) {
        // Its pings came before the peer's word for it: it is new to probing all the same.
        known->ping_credit.reset();
        probing_until_ = now + probing_time;
    }
}

void PathChoice::start(Clock::time_point now) {
    // Without a vouched address there is no deadline to extend. Learnt at 0 s and started at 3 s,
    // probing runs until 18 s instead of 15 s.
    if (probing_until_)
        probing_until_ = std::max(*probing_until_, now + probing_time);
}

void PathChoice::heard_ping(const Address& from, Clock::time_point now) {
    auto* candidate = find(from);
    if (candidate == nullptr)
        candidate = add(from, false, now);
    if (candidate && candidate->ping_credit)
        ++*candidate->ping_credit;
}

void PathChoice::set_direct(bool direct) {
    direct_ = direct;
}

// Address and transaction must both match. The fifth ping overwrites the first one's slot, so at
// 250 ms apart a pong counts for about one second after its ping.
void PathChoice::heard_pong(const ProbeTransaction& transaction, const Address& from) {
    for (auto& candidate : candidates_) {
        if (candidate.address == from &&
            std::ranges::find(candidate.sent, transaction) != candidate.sent.end())
            candidate.answered = true;
    }
}

void PathChoice::move_ended(bool succeeded) {
    if (!moving_to_)
        return;
    // A failed address is neither pinged nor offered again while it keeps its slot.
    for (auto& candidate : candidates_) {
        if (candidate.address == *moving_to_)
            candidate.failed = !succeeded;
    }
    moving_to_.reset();
}

void PathChoice::move_refused() {
    // last_move_ stays set, which is what delays the next try.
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
        // An empty credit does not equal 0, so vouched addresses pass this test and only spent
        // unvouched ones are held back.
        if (candidate.failed || !candidate.next_ping || *candidate.next_ping > now ||
            candidate.ping_credit == 0u)
            continue;
        if (candidate.ping_credit)
            --*candidate.ping_credit;
        ProbeTransaction transaction;
        for (auto& byte : transaction)
            byte = static_cast<Byte>(random_.next_u64());
        candidate.sent[candidate.next_sent] = transaction;
        candidate.next_sent = (candidate.next_sent + 1) % pings_remembered;
        // Counted from now and not from the missed due time, so a late call sends one ping per
        // address and no burst to catch up.
        candidate.next_ping = now + ping_interval;
        due.push_back({candidate.address, transaction});
    }
    return due;
}

std::optional<PathChoice::Address> PathChoice::due_move(Clock::time_point now) {
    if (!migrates_ || moving_to_ || !probing(now))
        return std::nullopt;
    if (last_move_ && now < *last_move_ + move_interval)
        return std::nullopt;
    const auto answered = std::ranges::find_if(candidates_, [](const Candidate& candidate) {
        return candidate.answered && !candidate.failed;
    });
    if (answered == candidates_.end())
        return std::nullopt;
    // The interval counts from the offer, not from its outcome: after an offer at 10 s the next
    // comes at 11 s at the earliest, even if the first fails at once.
    moving_to_ = answered->address;
    last_move_ = now;
    return moving_to_;
}

std::optional<PathChoice::Clock::time_point> PathChoice::next_wake() const {
    if (direct_ || !probing_until_)
        return std::nullopt;
    std::optional<Clock::time_point> wake;
    const auto consider = [&](Clock::time_point at) {
        // Work due at or after the deadline is dropped, because probing will have ended by then.
        if (at < *probing_until_)
            wake = wake ? std::min(*wake, at) : at;
    };
    for (const auto& candidate : candidates_) {
        if (!candidate.failed && candidate.ping_credit != 0u && candidate.next_ping)
            consider(*candidate.next_ping);
    }
    const bool may_move = migrates_ && !moving_to_ &&
                          std::ranges::any_of(candidates_, [](const Candidate& candidate) {
                              return candidate.answered && !candidate.failed;
                          });
    // With no earlier move the clock's zero point stands for "at once", as it lies before any
    // current time.
    if (may_move)
        consider(last_move_ ? *last_move_ + move_interval : Clock::time_point{});
    return wake;
}

} // namespace platform::quic
