#pragma once

#include <QByteArrayView>
#include <QString>

class TerminalMessageSeal;

// The receiver's checks on each datagram, in order, and the id of the last accepted one.
class TerminalDatagramCheck final {
    Q_DISABLE_COPY_MOVE(TerminalDatagramCheck)
public:
    enum class Verdict {
        Accepted,
        Damaged,         // too short for a header, or the checksum does not match
        TooLong,         // longer than a receiver reads
        Unauthenticated, // an office key is set and the tag is missing, wrong, stale or replayed
        Duplicate,       // same id as the last accepted datagram
    };
    struct Result {
        Verdict verdict = Verdict::Damaged;
        QString text;
    };

    // With a seal, only datagrams carrying a valid tag are accepted.
    explicit TerminalDatagramCheck(TerminalMessageSeal *seal = nullptr);

    Result check(QByteArrayView datagram);
    quint16 lastAcceptedId() const { return m_lastId; }

private:
    TerminalMessageSeal *m_seal;
    // 0 when the receiver opens, so a first datagram with id 0 counts as a duplicate.
    quint16 m_lastId = 0;
};
