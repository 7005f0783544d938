/*
 * Builds and verifies the keyed tag and send time that follow a message's text. seal stamps the
 * current time and computes the tag over text and stamp; accept recomputes that tag, then tests
 * the time, then looks for the tag among those already taken. Only accept changes state: the
 * accepted tags and the latest clock reading it has seen.
 */
#include "shell/TerminalMessageSeal.h"

#include "common/Clock.h"

#include <QMessageAuthenticationCode>
#include <QtEndian>

namespace {

bool sameBytes(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    // Constant time, so a forger learns nothing from how long a refusal takes.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

TerminalMessageSeal::TerminalMessageSeal(QByteArray key, const Clock &clock)
    : m_key(std::move(key))
    , m_clock(clock) {}

QByteArray TerminalMessageSeal::tag(QByteArrayView text, QByteArrayView stamp) const {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, m_key);
    mac.addData(text.data(), text.size());
    // The explicit length of 1 is what brings the zero byte into the hashed data.
    mac.addData("\0", 1);
    mac.addData(stamp.data(), stamp.size());
    return mac.result();
}

QByteArray TerminalMessageSeal::seal(QByteArrayView text) const {
    QByteArray stamp(StampSize, '\0');
    qToLittleEndian<qint64>(m_clock.currentDateTime().toMSecsSinceEpoch(), stamp.data());
    return stamp + tag(text, stamp);
}

void TerminalMessageSeal::forgetStale(qint64 nowMs) {
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        // A tag exactly FreshnessMs old is kept, because accept still takes that age and must
        // recognise a repeat.
        if (it.value() < nowMs - FreshnessMs)
            it = m_seen.erase(it);
        else
            ++it;
    }
}

bool TerminalMessageSeal::accept(QByteArrayView text, QByteArrayView trailer) {
    if (trailer.size() != TrailerSize)
        return false;
    const QByteArrayView stamp = trailer.first(StampSize);
    const QByteArrayView given = trailer.sliced(StampSize);
    if (!sameBytes(given, tag(text, stamp)))
        return false;
    const qint64 sentAt = qFromLittleEndian<qint64>(stamp.data());
    const qint64 now = m_clock.currentDateTime().toMSecsSinceEpoch();
    // The lower bound never moves back, so a forgotten tag stays refused when the clock is set
    // back.
    m_latestNow = std::max(m_latestNow, now);
    // With the clock at 100000, times from 70000 to 130000 pass; after it is set back to 80000,
    // the range is 70000 to 110000.
    if (sentAt < m_latestNow - FreshnessMs || sentAt > now + FreshnessMs)
        return false;
    forgetStale(m_latestNow);
    const QByteArray key = given.toByteArray();
    if (m_seen.contains(key))
        return false;
    // Reached only when each test has passed, so refused trailers are not remembered.
    m_seen.insert(key, sentAt);
    return true;
}
