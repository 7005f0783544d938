#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <limits>

class Clock;

// Authenticates terminal messages with the office key. The tag travels after a zero byte that
// follows the text, so the frame and the text stay what every terminal expects:
//   text, 0, boot id (8), sequence (8), sent-at (8, ms since the epoch), HMAC-SHA256 (32)
// all integers little-endian. The HMAC covers every byte from the datagram id (offset 2) up to
// the tag, so neither the id nor the text nor the header can be changed on the way.
//
// Replays: each start of a sender draws a fresh random boot id and numbers its messages from 1.
// A receiver accepts each (boot id, sequence) once and only while its sent-at time is fresh;
// messages of one boot may arrive out of order within a window of the latest 64. What it has
// accepted is kept in a file when one is given, so a datagram recorded before this terminal
// restarted is still refused after the restart.
class TerminalMessageSeal final {
    Q_DISABLE_COPY_MOVE(TerminalMessageSeal)
public:
    static constexpr int BootIdSize = 8;
    static constexpr int SequenceSize = 8;
    static constexpr int StampSize = 8;
    static constexpr int TagSize = 32;
    static constexpr int HeaderSize = BootIdSize + SequenceSize + StampSize;
    static constexpr int TrailerSize = HeaderSize + TagSize;
    // How far a sent-at time may lie from this terminal's clock, either way.
    static constexpr qint64 FreshnessMs = 30'000;
    // How far behind a boot's highest sequence a late message may still be taken.
    static constexpr int ReplayWindow = 64;

    enum class Admission { Accepted, Stale, Replayed };

    // `seenFile`: where the accepted sequences are kept across restarts; empty keeps them in
    // memory only.
    TerminalMessageSeal(QByteArray key, const Clock &clock, QString seenFile = {});

    // The trailer to send after the text's zero byte of a datagram with this id.
    QByteArray seal(quint16 id, QByteArrayView text);

    // True when the datagram ends in a trailer whose tag holds over the rest (from offset 2).
    bool authentic(QByteArrayView datagram) const;
    // For an authentic datagram: fresh and not seen before. Remembers it when accepted.
    Admission admit(QByteArrayView datagram);

    // This sender's boot id (tests).
    QByteArray bootId() const { return m_bootId; }

private:
    struct Boot {
        quint64 highest = 0;
        // Bit i: sequence highest - i was accepted.
        quint64 window = 0;
        qint64 lastSentAt = 0;
    };

    QByteArray tag(QByteArrayView covered) const;
    void forgetStale();
    void load();
    void save() const;

    QByteArray m_key;
    const Clock &m_clock;
    QString m_seenFile;
    QByteArray m_bootId;
    quint64 m_nextSequence = 1;
    QHash<QByteArray, Boot> m_boots;
    qint64 m_latestNow = std::numeric_limits<qint64>::min() / 2;
};
