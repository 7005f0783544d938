#include "sip/MediaSourceGuard.h"

#include "sip/SipJournal.h"

bool MediaSourceGuard::mayLearn(const sa &source, const sa *signalled) const {
    if (signalled && sa_isset(signalled, SA_ADDR) && sa_cmp(&source, signalled, SA_ADDR))
        return true;
    return sa_isset(&m_signalling, SA_ADDR) && sa_cmp(&source, &m_signalling, SA_ADDR);
}

bool MediaSourceGuard::accept(const sa &source, const sa *signalled, uint64_t nowMs) {
    if (learned() && signalled && !sa_cmp(signalled, &m_signalledAtLearning, SA_ALL))
        sa_init(&m_learned, AF_UNSPEC);
    if (learned()) {
        if (sa_cmp(&source, &m_learned, SA_ALL))
            return true;
        drop(source, nowMs);
        return false;
    }
    if (!mayLearn(source, signalled)) {
        drop(source, nowMs);
        return false;
    }
    m_learned = source;
    if (signalled)
        m_signalledAtLearning = *signalled;
    return true;
}

const sa *MediaSourceGuard::target(const sa *signalled) const {
    // A new offer that moves the media takes effect at once, before the new source is learned.
    if (!learned() || (signalled && !sa_cmp(signalled, &m_signalledAtLearning, SA_ALL)))
        return signalled;
    return &m_learned;
}

void MediaSourceGuard::drop(const sa &source, uint64_t nowMs) {
    ++m_dropped;
    ++m_droppedSinceLog;
    if (m_logged && nowMs - m_lastLogMs < LogIntervalMs)
        return;
    char address[64] = "";
    re_snprintf(address, sizeof address, "%J", &source);
    SipJournal::warning(m_account, QStringLiteral("%1 RTP packet(s) from %2 dropped: not the "
                                                  "call's media source")
                                       .arg(m_droppedSinceLog)
                                       .arg(QString::fromLatin1(address)));
    m_logged = true;
    m_lastLogMs = nowMs;
    m_droppedSinceLog = 0;
}
