/*
 * Pins the byte layout of terminal datagrams and the verdict a receiver gives each one.
 * TerminalDatagram::frame puts a checksum and an id before the text, and unframe reverses it or
 * returns nothing when the bytes do not add up. TerminalDatagramCheck works on top of that and
 * remembers the last accepted id, so its verdicts depend on the order in which datagrams are
 * checked.
 */
#include "shell/TerminalDatagram.h"
#include "shell/TerminalDatagramCheck.h"

#include <QTest>

using Verdict = TerminalDatagramCheck::Verdict;
// QTest data columns hold their values through Qt's meta type system, so the enum is made known to
// it here.
Q_DECLARE_METATYPE(Verdict)

class TestTerminalDatagram : public QObject {
    Q_OBJECT
private slots:
    // Fixed bytes, so that a change to frame and unframe that still agrees with itself is noticed.
    // In the first row 7600 is the checksum, 007f is id 0x7F00 with its low byte first, and
    // 31322c33 begins the text "12,3".
    void framesTheOfficeVectors_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint16>("id");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("status text on line 3")
            << QByteArray("12,3.Playing Options") << quint16(0x7F00)
            << QByteArray("7600007f31322c332e506c6179696e67204f7074696f6e73");
        QTest::newRow("new call notice on line 2")
            << QByteArray("15,2.In") << quint16(0x0BAD) << QByteArray("8049ad0b31352c322e496e");
    }
    void framesTheOfficeVectors() {
        QFETCH(QByteArray, text);
        QFETCH(quint16, id);
        QFETCH(QByteArray, hex);
        QCOMPARE(TerminalDatagram::frame(id, text).toHex(), hex);

        // Parsing starts from the fixed hex and not from the framed result, so each direction is
        // held to the vector on its own.
        const auto parsed = TerminalDatagram::unframe(QByteArray::fromHex(hex));
        QVERIFY(parsed);
        QCOMPARE(parsed->id, id);
        QCOMPARE(parsed->text, text);
        QVERIFY(parsed->trailer.isEmpty());
    }

    void checksumTableKeepsTheFourOfficeEntries() {
        const auto &table = TerminalDatagram::checksumTable();
        // The four entries that differ from CRC-16/ARC...
        QCOMPARE(table[18], quint16(0x0080));
        QCOMPARE(table[26], quint16(0xC881));
        QCOMPARE(table[55], quint16(0x0641));
        // The standard entry is 0x9D41, a difference of 0x0D00. For the check text below, that
        // difference moves down to 0x000D in the eighth step and selects another entry in the
        // ninth, which turns 0xBB3D into 0x7EFC.
        QCOMPARE(table[211], quint16(0x9041));
        // ...and standard ones around them.
        QCOMPARE(table[0], quint16(0x0000));
        QCOMPARE(table[1], quint16(0xC0C1));
        QCOMPARE(table[17], quint16(0x0CC0));
        QCOMPARE(table[19], quint16(0xCD41));
        QCOMPARE(table[210], quint16(0x5D80));
        QCOMPARE(table[255], quint16(0x4040));
        // CRC-16/ARC gives 0xBB3D for "123456789"; its seventh step reads entry 211.
        QCOMPARE(TerminalDatagram::checksum("123456789"), quint16(0x7EFC));
    }

    void unframeRefusesDamagedAndShortDatagrams_data() {
        QTest::addColumn<QByteArray>("datagram");
        const QByteArray good = TerminalDatagram::frame(0x1234, "12,1.Auto Answer Mode");
        // Flips the lowest bit of one byte in a copy. Offset 0 lies in the checksum, 3 in the id
        // and 10 in the text, where the "u" of "Auto" becomes "t"; the checksum therefore has to
        // cover the id as well as the text.
        auto flipped = [&](int at) {
            QByteArray d = good;
            d[at] = char(d[at] ^ 0x01);
            return d;
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("checksum only") << good.left(2);
        QTest::newRow("one byte short of a header") << good.left(3);
        QTest::newRow("checksum bit flipped") << flipped(0);
        QTest::newRow("id bit flipped") << flipped(3);
        QTest::newRow("text bit flipped") << flipped(10);
        QTest::newRow("text cut short") << good.left(good.size() - 1);
    }
    void unframeRefusesDamagedAndShortDatagrams() {
        QFETCH(QByteArray, datagram);
        QVERIFY(!TerminalDatagram::unframe(datagram));
    }

    void textEndsAtTheFirstZeroByte() {
        // The length 19 is given because a QByteArray built from a plain literal would stop at the
        // first zero. Only that first zero separates: the later one stays inside the nine trailer
        // bytes.
        const auto parsed = TerminalDatagram::unframe(
            TerminalDatagram::frame(7, QByteArray("12,1.Hold\0tail\0more", 19)));
        QVERIFY(parsed);
        QCOMPARE(parsed->text, QByteArray("12,1.Hold"));
        QCOMPARE(parsed->trailer, QByteArray("tail\0more", 9));
    }

    // A bare header with a matching checksum is a valid datagram, unlike the two and three byte
    // pieces refused above.
    void emptyTextIsAValidFrame() {
        const auto parsed = TerminalDatagram::unframe(TerminalDatagram::frame(9, ""));
        QVERIFY(parsed);
        QCOMPARE(parsed->id, quint16(9));
        QVERIFY(parsed->text.isEmpty());
    }

    // Datagrams in arrival order, and the verdict for each.
    void receiverChecksInOrder_data() {
        QTest::addColumn<QList<QByteArray>>("datagrams");
        QTest::addColumn<QList<Verdict>>("verdicts");
        const QByteArray a = TerminalDatagram::frame(0x0101, "12,1.A");
        const QByteArray b = TerminalDatagram::frame(0x0202, "12,1.B");
        QByteArray damaged = a;
        // Offset 5 is the second text byte, so "12,1.A" becomes "1X,1.A" while the checksum and id
        // stay those of the good datagram.
        damaged[5] = 'X';

        QTest::newRow("same datagram twice in a row is handled once")
            << QList<QByteArray>{a, a} << QList<Verdict>{Verdict::Accepted, Verdict::Duplicate};
        // Only the last accepted id counts: b replaces 0x0101 with 0x0202, so the second a passes
        // as new.
        QTest::newRow("again after another is handled again")
            << QList<QByteArray>{a, b, a}
            << QList<Verdict>{Verdict::Accepted, Verdict::Accepted, Verdict::Accepted};
        // A new check behaves as if id 0 had just been accepted, so a sender whose first id is 0
        // loses that message.
        QTest::newRow("id 0 first after opening is a duplicate")
            << QList<QByteArray>{TerminalDatagram::frame(0, "12,1.A"), a}
            << QList<Verdict>{Verdict::Duplicate, Verdict::Accepted};
        // The damaged copy carries the same id as a, yet it is Damaged and not Duplicate. The id
        // 0x0101 remains the last accepted one afterwards, which makes the third datagram a
        // duplicate.
        QTest::newRow("damaged does not become the last id")
            << QList<QByteArray>{a, damaged, a}
            << QList<Verdict>{Verdict::Accepted, Verdict::Damaged, Verdict::Duplicate};
        QTest::newRow("too short is damaged and the next is handled")
            << QList<QByteArray>{QByteArray("\x01\x02", 2), b}
            << QList<Verdict>{Verdict::Damaged, Verdict::Accepted};
        // The header takes four bytes, so a text of MaxSize - 3 gives a datagram of MaxSize + 1,
        // one byte over the limit. The row below it fills MaxSize exactly and is accepted.
        QTest::newRow("over-long is dropped and the next is handled")
            << QList<QByteArray>{TerminalDatagram::frame(
                                     3, QByteArray(TerminalDatagram::MaxSize - 3, 'x')),
                                 b}
            << QList<Verdict>{Verdict::TooLong, Verdict::Accepted};
        QTest::newRow("longest readable datagram is accepted")
            << QList<QByteArray>{TerminalDatagram::frame(
                   3, QByteArray(TerminalDatagram::MaxSize - TerminalDatagram::HeaderSize, 'x'))}
            << QList<Verdict>{Verdict::Accepted};
    }
    void receiverChecksInOrder() {
        QFETCH(QList<QByteArray>, datagrams);
        QFETCH(QList<Verdict>, verdicts);
        // One check object serves the whole row, since the verdicts rest on the id it carries from
        // one datagram to the next.
        TerminalDatagramCheck check;
        QList<Verdict> got;
        for (const QByteArray &d : datagrams)
            got << check.check(d).verdict;
        QCOMPARE(got, verdicts);
    }

    // The umlauts take two bytes each in UTF-8, so reading the text byte by byte as Latin-1 would
    // fail here.
    void acceptedTextIsDecodedAsUtf8() {
        TerminalDatagramCheck check;
        const auto result =
            check.check(TerminalDatagram::frame(5, u"12,2.Müller, Zürich"_qs.toUtf8()));
        QCOMPARE(result.verdict, Verdict::Accepted);
        QCOMPARE(result.text, u"12,2.Müller, Zürich"_qs);
        QCOMPARE(check.lastAcceptedId(), quint16(5));
    }
};

QTEST_GUILESS_MAIN(TestTerminalDatagram)
#include "tst_terminaldatagram.moc"
