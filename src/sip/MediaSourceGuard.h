#pragma once

extern "C" {
#include <re.h>
}

#include <QString>
#include <cstdint>

// Whom a call takes its media from and sends it to. A stranger who guesses a call's RTP port
// must not be heard (nor end up in a recorded message): the call takes RTP and RFC 4733 keys
// only from the source it learned at the start, the first packet from the signalled peer's
// address (any port: a NAT before the peer may change it) or from the address its SIP came
// from. Once learned, the call's own RTP goes there too (symmetric RTP), which reaches a
// caller behind NAT whose SDP names a private address. Everything else is dropped, counted and
// told to the journal, at most once every LogIntervalMs. Used only on libre's thread.
class MediaSourceGuard final {
public:
    static constexpr uint64_t LogIntervalMs = 10000;

    explicit MediaSourceGuard(QString account)
        : m_account(std::move(account)) {
        sa_init(&m_learned, AF_UNSPEC);
        sa_init(&m_signalling, AF_UNSPEC);
        sa_init(&m_signalledAtLearning, AF_UNSPEC);
    }
    // The address the call's SIP came from, a second address media may come from.
    void setSignallingSource(const sa &source) { m_signalling = source; }
    // Whether a packet from `source` is the call's media; `signalled` is the SDP's address.
    bool accept(const sa &source, const sa *signalled, uint64_t nowMs);
    // Where the call's RTP goes: the learned source, else the signalled address.
    const sa *target(const sa *signalled) const;
    bool learned() const { return sa_isset(&m_learned, SA_ALL); }
    uint64_t dropped() const { return m_dropped; }

private:
    bool mayLearn(const sa &source, const sa *signalled) const;
    void drop(const sa &source, uint64_t nowMs);

    QString m_account;
    sa m_learned;
    sa m_signalling;
    // A new offer that moves the media makes the call learn again.
    sa m_signalledAtLearning;
    uint64_t m_dropped = 0;
    uint64_t m_droppedSinceLog = 0;
    uint64_t m_lastLogMs = 0;
    bool m_logged = false;
};
