#include "common/ManualClock.h"
#include "shell/TerminalDatagram.h"
#include "shell/TerminalDatagramCheck.h"
#include "shell/TerminalMessageSeal.h"

#include <QTemporaryDir>
#include <QTest>

using Verdict = TerminalDatagramCheck::Verdict;
Q_DECLARE_METATYPE(Verdict)

class TestTerminalMessageSeal : public QObject {
    Q_OBJECT

    static QByteArray sealed(TerminalMessageSeal &seal, quint16 id, const QByteArray &text) {
        return TerminalDatagram::frame(id, text + '\0' + seal.seal(id, text));
    }

private slots:
    void taggedMessageIsAcceptedOnceWhileFresh() {
        ManualClock clock;
        TerminalMessageSeal sender("office key", clock), receiver("office key", clock);
        const QByteArray datagram = sealed(sender, 7, "4,1");
        QCOMPARE(datagram.size(),
                 TerminalDatagram::HeaderSize + 4 + TerminalMessageSeal::TrailerSize);
        QVERIFY(receiver.authentic(datagram));
        QCOMPARE(receiver.admit(datagram), TerminalMessageSeal::Admission::Accepted);
        QCOMPARE(receiver.admit(datagram), TerminalMessageSeal::Admission::Replayed);
        // The same command given again is a new message, not a replay.
        QCOMPARE(receiver.admit(sealed(sender, 7, "4,1")),
                 TerminalMessageSeal::Admission::Accepted);
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("receiverKey");
        QTest::addColumn<int>("flipAt"); // -1: nothing changed on the way
        QTest::addColumn<qint64>("receivedAfterMs");
        QTest::addColumn<int>("cut");
        QTest::addColumn<Verdict>("verdict");
        const int stamp = TerminalDatagram::HeaderSize + 4 + TerminalMessageSeal::BootIdSize +
                          TerminalMessageSeal::SequenceSize;
        QTest::newRow("fresh and right") << QByteArray("k1") << -1 << 0ll << 0 << Verdict::Accepted;
        QTest::newRow("just within the window")
            << QByteArray("k1") << -1 << TerminalMessageSeal::FreshnessMs << 0 << Verdict::Accepted;
        QTest::newRow("stale") << QByteArray("k1") << -1 << TerminalMessageSeal::FreshnessMs + 1
                               << 0 << Verdict::Replayed;
        QTest::newRow("other office key")
            << QByteArray("k2") << -1 << 0ll << 0 << Verdict::Unauthenticated;
        QTest::newRow("id changed")
            << QByteArray("k1") << 2 << 0ll << 0 << Verdict::Unauthenticated;
        QTest::newRow("text changed")
            << QByteArray("k1") << 6 << 0ll << 0 << Verdict::Unauthenticated;
        QTest::newRow("sent-at changed")
            << QByteArray("k1") << stamp << 0ll << 0 << Verdict::Unauthenticated;
        // The checksum lies outside the tag: a datagram whose checksum was changed is refused
        // quietly like any forgery, never shown as damaged.
        QTest::newRow("checksum changed")
            << QByteArray("k1") << 0 << 0ll << 0 << Verdict::Unauthenticated;
        QTest::newRow("trailer cut short")
            << QByteArray("k1") << -1 << 0ll << 1 << Verdict::Unauthenticated;
        QTest::newRow("no trailer")
            << QByteArray("k1") << -1 << 0ll << TerminalMessageSeal::TrailerSize + 1
            << Verdict::Unauthenticated;
    }
    void refusals() {
        QFETCH(QByteArray, receiverKey);
        QFETCH(int, flipAt);
        QFETCH(qint64, receivedAfterMs);
        QFETCH(int, cut);
        QFETCH(Verdict, verdict);
        ManualClock clock;
        TerminalMessageSeal sender("k1", clock), receiver(receiverKey, clock);
        QByteArray body = QByteArray("3,1") + '\0';
        body += sender.seal(9, "3,1");
        body.chop(cut);
        QByteArray datagram = TerminalDatagram::frame(9, body);
        if (flipAt >= 0)
            datagram[flipAt] = char(datagram[flipAt] ^ 0x01);
        clock.advance(receivedAfterMs);
        TerminalDatagramCheck check(&receiver);
        QCOMPARE(check.check(datagram).verdict, verdict);
    }

    void senderClockAheadIsRefusedBeyondTheWindow() {
        ManualClock senderClock, receiverClock;
        senderClock.advance(TerminalMessageSeal::FreshnessMs + 1);
        TerminalMessageSeal sender("k", senderClock), receiver("k", receiverClock);
        QCOMPARE(receiver.admit(sealed(sender, 1, "3,1")), TerminalMessageSeal::Admission::Stale);
    }

    void replayStaysRefusedWhenTheClockIsSetBack() {
        ManualClock clock;
        TerminalMessageSeal sender("k", clock), receiver("k", clock);
        const QByteArray old = sealed(sender, 1, "4,2");
        QCOMPARE(receiver.admit(old), TerminalMessageSeal::Admission::Accepted);
        // Long enough for the receiver to forget the boot...
        clock.advance(10 * TerminalMessageSeal::FreshnessMs);
        QCOMPARE(receiver.admit(sealed(sender, 2, "12,1.x")),
                 TerminalMessageSeal::Admission::Accepted);
        // ...then the wall clock is put back to when the old one was fresh.
        clock.setDateTime(clock.currentDateTime().addMSecs(-10 * TerminalMessageSeal::FreshnessMs));
        QVERIFY(receiver.admit(old) != TerminalMessageSeal::Admission::Accepted);
    }

    // Datagrams of one sender may overtake each other: a late one is still taken once, within
    // the window of the latest sequences.
    void lateMessagesWithinTheWindowAreTakenOnce() {
        ManualClock clock;
        TerminalMessageSeal sender("k", clock), receiver("k", clock);
        QList<QByteArray> sent;
        for (int i = 0; i < TerminalMessageSeal::ReplayWindow + 2; ++i)
            sent << sealed(sender, quint16(i + 1), "12,1.x");
        QCOMPARE(receiver.admit(sent[2]), TerminalMessageSeal::Admission::Accepted);
        QCOMPARE(receiver.admit(sent[1]), TerminalMessageSeal::Admission::Accepted);
        QCOMPARE(receiver.admit(sent[1]), TerminalMessageSeal::Admission::Replayed);
        QCOMPARE(receiver.admit(sent.last()), TerminalMessageSeal::Admission::Accepted);
        // sent[0] is now more than a window behind the latest.
        QCOMPARE(receiver.admit(sent[0]), TerminalMessageSeal::Admission::Replayed);
        QCOMPARE(receiver.admit(sent[sent.size() - 2]), TerminalMessageSeal::Admission::Accepted);
    }

    // What a receiver accepted is kept in its file: a datagram recorded before the restart is
    // refused after it, while the sender's next ones (and a new sender's) are taken.
    void replayIsRefusedAfterTheReceiverRestarts() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString seen = dir.filePath("seen");
        ManualClock clock;
        TerminalMessageSeal sender("k", clock);
        const QByteArray recorded = sealed(sender, 1, "4,1");
        const QByteArray unseen = sealed(sender, 2, "12,1.not yet seen");
        {
            TerminalMessageSeal receiver("k", clock, seen);
            QCOMPARE(receiver.admit(recorded), TerminalMessageSeal::Admission::Accepted);
        }
        clock.advance(1000);
        TerminalMessageSeal restarted("k", clock, seen);
        QCOMPARE(restarted.admit(recorded), TerminalMessageSeal::Admission::Replayed);
        QCOMPARE(restarted.admit(unseen), TerminalMessageSeal::Admission::Accepted);
        QCOMPARE(restarted.admit(sealed(sender, 3, "4,1")),
                 TerminalMessageSeal::Admission::Accepted);
        TerminalMessageSeal newSender("k", clock);
        QVERIFY(newSender.bootId() != sender.bootId());
        QCOMPARE(restarted.admit(sealed(newSender, 1, "4,1")),
                 TerminalMessageSeal::Admission::Accepted);
        // Without the file the same receiver would have taken the recording again.
        TerminalMessageSeal forgetful("k", clock);
        QCOMPARE(forgetful.admit(recorded), TerminalMessageSeal::Admission::Accepted);
    }

    void receiverWithKeyDropsUntaggedAndReplayedDatagrams() {
        ManualClock clock;
        TerminalMessageSeal sender("k", clock), receiving("k", clock);
        TerminalDatagramCheck check(&receiving);
        const QByteArray tagged = sealed(sender, 0x0101, "4,1");
        QCOMPARE(check.check(TerminalDatagram::frame(0x0202, "4,1")).verdict,
                 Verdict::Unauthenticated);
        // A stranger's damaged datagram is no "Network Error!" on a keyed office.
        QCOMPARE(check.check(QByteArray("\x01\x02\x03\x04garbage")).verdict,
                 Verdict::Unauthenticated);
        const auto result = check.check(tagged);
        QCOMPARE(result.verdict, Verdict::Accepted);
        QCOMPARE(result.text, QString("4,1"));
        // The same bytes again, even after another datagram, are a replay.
        QCOMPARE(check.check(sealed(sender, 0x0303, "12,1.x")).verdict, Verdict::Accepted);
        QCOMPARE(check.check(tagged).verdict, Verdict::Replayed);
    }

    // Without a seal the trailer is cut off at the zero byte and not examined, so a terminal with
    // no key still understands those that have one.
    void receiverWithoutKeyReadsTaggedText() {
        ManualClock clock;
        TerminalMessageSeal sender("k", clock);
        TerminalDatagramCheck check;
        const auto result = check.check(sealed(sender, 0x0101, "12,2.Ringing"));
        QCOMPARE(result.verdict, Verdict::Accepted);
        QCOMPARE(result.text, QString("12,2.Ringing"));
    }
};

QTEST_GUILESS_MAIN(TestTerminalMessageSeal)
#include "tst_terminalmessageseal.moc"
