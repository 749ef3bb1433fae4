#pragma once

// How one connection finds a direct path to its peer while it runs over a relay. It pings every
// direct address it learns of the peer, on an interval and for a bounded time; the peer does the
// same, so that each side's pings open its own NAT for the other's. The side that migrates
// moves to an address that answered, at most once a second; the transport then validates the
// move itself, so a forged pong costs a failed validation, never the connection. An address
// known only because a ping came from it, which anyone can forge, is pinged no more often than
// it pinged, never lengthens probing and gives way to an address the peer vouched for: nobody
// can make us send more to an address than it sent us, nor crowd out the peer's real ones. A
// plain object: what it hears goes in with the time, pings and moves come out.

#include "platform/crypto/seeded_random.hpp"
#include "platform/quic/probe_message.hpp"

#include <array>
#include <boost/asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::quic {

class PathChoice {
public:
    using Clock = std::chrono::steady_clock;
    using Address = boost::asio::ip::udp::endpoint;

    struct Ping {
        Address to;
        ProbeTransaction transaction;
    };

    /// Addresses of the peer tried at once; later ones wait until probing restarts.
    static constexpr std::size_t candidates_bound = max_probe_candidates;
    static constexpr std::chrono::milliseconds ping_interval{250};
    /// Probing stops this long after the last new address, and starts again with the next.
    static constexpr std::chrono::seconds probing_time{15};
    static constexpr std::chrono::seconds move_interval{1};
    /// Pings of one address a pong may answer: a path slower than this many intervals is none
    /// worth moving to.
    static constexpr std::size_t pings_remembered = 4;

    /// `migrates`: this side moves the connection (the client); the other only opens its NAT.
    PathChoice(bool migrates, crypto::SeededRandom random);

    /// A direct address the peer may be reached at, from a source that vouches for it.
    void learn(const Address& address, Clock::time_point now);
    /// The connection is up: probing of what it learnt while connecting counts from now.
    void start(Clock::time_point now);
    /// A ping that claims to come from the peer arrived from `from`: one more ping may go there.
    void heard_ping(const Address& from, Clock::time_point now);
    /// Whether the connection now runs over a direct path; none is probed for while it does.
    void set_direct(bool direct);
    /// A pong arrived from `from`.
    void heard_pong(const ProbeTransaction& transaction, const Address& from);
    /// The transport's validation of a move ended.
    void move_ended(bool succeeded);
    /// The transport would not start the move, such as before the handshake is confirmed: it is
    /// tried again after the move interval while probing lasts.
    void move_refused();

    /// The pings due now.
    std::vector<Ping> due_pings(Clock::time_point now);
    /// An address to move to now, if one answered and a move is allowed.
    std::optional<Address> due_move(Clock::time_point now);
    /// When to ask again; nothing while there is nothing to do.
    std::optional<Clock::time_point> next_wake() const;

private:
    struct Candidate {
        Address address;
        std::array<std::optional<ProbeTransaction>, pings_remembered> sent{};
        std::size_t next_sent = 0; // the slot the next ping takes
        std::optional<Clock::time_point> next_ping;
        bool answered = false;
        bool failed = false; // a move to it did not validate
        /// Pings it may still get when only its own pings tell of it; nothing when vouched for.
        std::optional<std::uint32_t> ping_credit;
    };

    Candidate* find(const Address& address);
    /// A new candidate, vouched for or known from its pings; nothing past the bound, except that
    /// a vouched address takes the place of one known from its pings.
    Candidate* add(const Address& address, bool vouched, Clock::time_point now);
    bool probing(Clock::time_point now) const;

    bool migrates_;
    crypto::SeededRandom random_;
    std::vector<Candidate> candidates_;
    bool direct_ = false;
    std::optional<Clock::time_point> probing_until_;
    std::optional<Clock::time_point> last_move_;
    std::optional<Address> moving_to_;
};

} // namespace platform::quic
