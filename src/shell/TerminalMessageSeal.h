#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <limits>

class Clock;

// Authenticates terminal messages with the office key. The tag travels after a zero byte that
// follows the text, so the frame and the text stay what every terminal expects:
//   text, 0, sent-at (8 bytes, milliseconds since the epoch, little-endian), HMAC-SHA256 (32)
// The HMAC covers the text, the zero byte and the sent-at time. A receiver accepts a tag once,
// and only while it is fresh, so a recorded datagram cannot be played again later.
class TerminalMessageSeal final {
    Q_DISABLE_COPY_MOVE(TerminalMessageSeal)
public:
    static constexpr int StampSize = 8;
    static constexpr int TagSize = 32;
    static constexpr int TrailerSize = StampSize + TagSize;
    // How far a sent-at time may lie from this terminal's clock, either way.
    static constexpr qint64 FreshnessMs = 30'000;

    TerminalMessageSeal(QByteArray key, const Clock &clock);

    // The trailer to send after the text's zero byte.
    QByteArray seal(QByteArrayView text) const;
    // True when `trailer` is a valid, fresh tag for `text` not seen before; remembers it.
    bool accept(QByteArrayView text, QByteArrayView trailer);

private:
    QByteArray tag(QByteArrayView text, QByteArrayView stamp) const;
    void forgetStale(qint64 nowMs);

    QByteArray m_key;
    const Clock &m_clock;
    // Tags accepted within the freshness window, with their sent-at times.
    QHash<QByteArray, qint64> m_seen;
    qint64 m_latestNow = std::numeric_limits<qint64>::min() / 2;
};
