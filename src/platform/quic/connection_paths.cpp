// The part of a connection that deals with carriers: which made-up path a datagram arrived on,
// where a written packet goes, and the search for a direct path while it runs over a relay.

#include "platform/quic/connection_core.hpp"
#include "platform/quic/endpoint_core.hpp"

namespace platform::quic {

const ngtcp2_path& ConnectionCore::path_of(const Carrier& carrier) {
    const auto* current = ngtcp2_conn_get_path(conn_);
    // A server follows its client to whatever carrier it speaks from; the transport validates
    // that path before it trusts it.
    if (handshake_.is_server)
        return labels_.label(carrier, current);
    // A client hears its peer on the paths it chose; anything else counts as the current one.
    if (const auto* known = labels_.find(carrier))
        return *known;
    return *current;
}

Carrier ConnectionCore::current_carrier() const {
    if (conn_ == nullptr)
        return first_carrier_;
    return labels_.carrier_of(*ngtcp2_conn_get_path(conn_)).value_or(first_carrier_);
}

Carrier ConnectionCore::carrier_for(const ngtcp2_path& written) const {
    return labels_.carrier_of(written).value_or(current_carrier());
}

void ConnectionCore::note_current_path() {
    const bool direct = is_direct(current_carrier());
    paths_.set_direct(direct);
    std::lock_guard lock(mutex);
    if (std::exchange(direct_path, direct) != direct)
        changes.wake_all();
}

void ConnectionCore::path_validated(const ngtcp2_path& path, bool succeeded) {
    const auto carrier = labels_.carrier_of(path);
    if (!handshake_.is_server && carrier && is_direct(*carrier))
        paths_.move_ended(succeeded);
    note_current_path();
    arm_probe_timer();
}

void ConnectionCore::start_probing() {
    paths_.start(PathChoice::Clock::now());
    note_current_path();
    const auto carrier = current_carrier();
    // The client speaks first; the server answers with its own addresses when it hears them.
    if (const auto* relayed = std::get_if<RelayedCarrier>(&carrier);
        relayed && !handshake_.is_server && owes_own_addresses())
        endpoint_.tell_own_addresses(*relayed);
    arm_probe_timer();
}

void ConnectionCore::learn_peer_addresses(const std::vector<PathChoice::Address>& addresses) {
    const auto now = PathChoice::Clock::now();
    for (const auto& address : addresses)
        paths_.learn(address, now);
    arm_probe_timer();
}

void ConnectionCore::heard_ping(const PathChoice::Address& from) {
    paths_.heard_ping(from, PathChoice::Clock::now());
    arm_probe_timer();
}

void ConnectionCore::heard_pong(const ProbeTransaction& transaction,
                                const PathChoice::Address& from) {
    paths_.heard_pong(transaction, from);
    arm_probe_timer();
}

void ConnectionCore::arm_probe_timer() {
    if (released_ || ended_ || !probe_timer_)
        return;
    const auto wake = paths_.next_wake();
    if (!wake) {
        probe_timer_->cancel();
        return;
    }
    probe_timer_->expires_at(*wake);
    probe_timer_->async_wait([weak = weak_from_this()](const boost::system::error_code& failure) {
        auto self = weak.lock();
        if (!failure && self)
            self->on_probe_timer();
    });
}

void ConnectionCore::on_probe_timer() {
    if (ended_ || !established_)
        return;
    const auto now = PathChoice::Clock::now();
    note_current_path();
    for (const auto& ping : paths_.due_pings(now))
        endpoint_.send(DirectCarrier{ping.to},
                       encode_probe(ProbePing{ping.transaction, endpoint_.id().public_key()}));
    if (const auto move = paths_.due_move(now)) {
        const auto& path = labels_.label(DirectCarrier{*move}, ngtcp2_conn_get_path(conn_));
        if (ngtcp2_conn_initiate_migration(conn_, &path, ngtcp2_now()) != 0)
            paths_.move_refused();
        else
            flush();
    }
    arm_probe_timer();
}

} // namespace platform::quic
