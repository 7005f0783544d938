/*
 * Checks the seal that lets terminals sharing an office key recognise each other's messages. The
 * sender's seal turns a text into a trailer, and the receiver's accept tests that trailer against
 * the text, its own key, its clock and the trailers it has taken before. The later tests carry the
 * trailer inside a datagram and read the result from TerminalDatagramCheck, with and without a
 * seal. ManualClock moves time by exact amounts, so the limits can be tested to the millisecond.
 */
#include "common/ManualClock.h"
#include "shell/TerminalDatagram.h"
#include "shell/TerminalDatagramCheck.h"
#include "shell/TerminalMessageSeal.h"

#include <QTest>

using Verdict = TerminalDatagramCheck::Verdict;

class TestTerminalMessageSeal : public QObject {
    Q_OBJECT

    static QByteArray sealed(TerminalMessageSeal &seal, quint16 id, const QByteArray &text) {
        // The zero byte ends the text, so unframing hands over what follows as the trailer. The
        // seal covers the text alone, not the datagram id.
        return TerminalDatagram::frame(id, text + '\0' + seal.seal(text));
    }

private slots:
    void taggedMessageIsAcceptedOnceWhileFresh() {
        ManualClock clock;
        // Sender and receiver are separate objects, as on two terminals, with nothing in common
        // but the key and the clock.
        TerminalMessageSeal sender("office key", clock), receiver("office key", clock);
        const QByteArray trailer = sender.seal("4,1");
        QCOMPARE(trailer.size(), TerminalMessageSeal::TrailerSize);
        QVERIFY(receiver.accept("4,1", trailer));
        QVERIFY2(!receiver.accept("4,1", trailer), "a replay is refused");
        // The same command given again a moment later is a new message, not a replay.
        clock.advance(1);
        // The trailer depends on the time of sealing, so one millisecond is enough to tell a
        // repeated command from a repeated trailer.
        QVERIFY(receiver.accept("4,1", sender.seal("4,1")));
    }

    // The sender seals "3,1" with key "k1" in every row, and the columns say what differs on the
    // receiving side. The times are written 0ll because QTest requires a value's type to match its
    // column, here qint64.
    void refusals_data() {
        QTest::addColumn<QByteArray>("receiverKey");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("receivedAfterMs");
        QTest::addColumn<int>("trailerCut");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("fresh and right")
            << QByteArray("k1") << QByteArray("3,1") << 0ll << 0 << true;
        // The limit is inclusive: an age of exactly FreshnessMs is accepted, and one millisecond
        // more, in the next row, is refused.
        QTest::newRow("just within the window") << QByteArray("k1") << QByteArray("3,1")
                                                << TerminalMessageSeal::FreshnessMs << 0 << true;
        QTest::newRow("stale") << QByteArray("k1") << QByteArray("3,1")
                               << TerminalMessageSeal::FreshnessMs + 1 << 0 << false;
        QTest::newRow("other office key")
            << QByteArray("k2") << QByteArray("3,1") << 0ll << 0 << false;
        QTest::newRow("text changed on the way")
            << QByteArray("k1") << QByteArray("5,1.0900123456") << 0ll << 0 << false;
        QTest::newRow("trailer cut short")
            << QByteArray("k1") << QByteArray("3,1") << 0ll << 1 << false;
        // Cutting off all TrailerSize bytes leaves an empty trailer, which must be refused like a
        // wrong one.
        QTest::newRow("no trailer") << QByteArray("k1") << QByteArray("3,1") << 0ll
                                    << TerminalMessageSeal::TrailerSize << false;
    }
    void refusals() {
        QFETCH(QByteArray, receiverKey);
        QFETCH(QByteArray, text);
        QFETCH(qint64, receivedAfterMs);
        QFETCH(int, trailerCut);
        QFETCH(bool, accepted);
        ManualClock clock;
        TerminalMessageSeal sender("k1", clock), receiver(receiverKey, clock);
        QByteArray trailer = sender.seal("3,1");
        trailer.chop(trailerCut);
        // The clock moves after sealing and before accepting, so this amount is the age the
        // receiver sees.
        clock.advance(receivedAfterMs);
        QCOMPARE(receiver.accept(text, trailer), accepted);
    }

    void senderClockAheadIsRefusedBeyondTheWindow() {
        ManualClock senderClock, receiverClock;
        // The window holds in both directions: a message sealed too far in the receiver's future
        // is refused just like a stale one.
        senderClock.advance(TerminalMessageSeal::FreshnessMs + 1);
        TerminalMessageSeal sender("k", senderClock), receiver("k", receiverClock);
        QVERIFY(!receiver.accept("3,1", sender.seal("3,1")));
    }

    // Once the clock is back, the old trailer has an age of 0 again and would pass on age alone.
    // The refusal must rest on something the receiver kept from before the change.
    void replayStaysRefusedWhenTheClockIsSetBack() {
        ManualClock clock;
        TerminalMessageSeal sender("k", clock), receiver("k", clock);
        const QByteArray old = sender.seal("4,2");
        QVERIFY(receiver.accept("4,2", old));
        // Long enough for the receiver to forget the tag...
        clock.advance(10 * TerminalMessageSeal::FreshnessMs);
        QVERIFY(receiver.accept("12,1.x", sender.seal("12,1.x")));
        // ...then the wall clock is put back to when the tag was fresh.
        clock.setDateTime(clock.currentDateTime().addMSecs(-10 * TerminalMessageSeal::FreshnessMs));
        QVERIFY(!receiver.accept("4,2", old));
    }

    void receiverWithKeyDropsUntaggedAndReplayedDatagrams() {
        ManualClock clock;
        TerminalMessageSeal sender("k", clock), receiving("k", clock);
        // Given a seal, the check demands a valid trailer. It receives a pointer to the local
        // seal, which is declared first and so outlives it.
        TerminalDatagramCheck check(&receiving);
        const QByteArray tagged = sealed(sender, 0x0101, "4,1");
        // The checksum is right and the id is new, so the missing trailer alone causes this
        // verdict.
        QCOMPARE(check.check(TerminalDatagram::frame(0x0202, "4,1")).verdict,
                 Verdict::Unauthenticated);
        const auto result = check.check(tagged);
        QCOMPARE(result.verdict, Verdict::Accepted);
        QCOMPARE(result.text, QString("4,1"));
        clock.advance(1);
        // The same bytes again, even after another datagram, are a replay.
        QCOMPARE(check.check(sealed(sender, 0x0303, "12,1.x")).verdict, Verdict::Accepted);
        // The last accepted id is now 0x0303, so comparing ids would let 0x0101 through again; it
        // is the seal that recognises the repeat.
        QCOMPARE(check.check(tagged).verdict, Verdict::Unauthenticated);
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
