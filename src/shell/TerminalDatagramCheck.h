#pragma once

#include <QByteArrayView>
#include <QString>

class TerminalMessageSeal;

// The receiver's checks on each datagram, in order, and the id of the last accepted one.
//
// Without an office key: length, checksum, id. With one, the key comes first: nothing of a
// datagram without a valid tag is looked at further, so a stranger on the network can neither
// command a line nor make a terminal show "Network Error!".
class TerminalDatagramCheck final {
    Q_DISABLE_COPY_MOVE(TerminalDatagramCheck)
public:
    enum class Verdict {
        Accepted,
        Damaged,         // no key: too short for a header, or the checksum does not match
        TooLong,         // longer than a receiver reads
        Unauthenticated, // a key is set and the tag is missing or wrong, or the bytes it
                         // does not cover (the checksum) were changed
        Replayed,        // a key is set and the tag is stale or was accepted before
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
