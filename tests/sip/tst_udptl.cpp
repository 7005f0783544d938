#include "sip/Udptl.h"

#include <QTest>

// UDPTL framing against datagrams written out by hand from T.38 Annex A's PER rules, and the
// receiving side's rebuilding of lost datagrams from the next one's copies.
class TestUdptl : public QObject {
    Q_OBJECT
private slots:
    void encodes_data();
    void encodes();
    void decodes_data();
    void decodes();
};

namespace {

using Bytes = Udptl::Bytes;

Bytes hex(const char *text) {
    const QByteArray bytes = QByteArray::fromHex(text);
    return Bytes(bytes.begin(), bytes.end());
}

QByteArray hexOf(const Bytes &bytes) {
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))
        .toHex(' ');
}

// One IFP of 200 bytes, 0x00..0xC7: its length needs the two-byte form (0x80 0xC8).
QByteArray longIfp() {
    QByteArray ifp;
    for (int i = 0; i < 200; ++i)
        ifp.append(char(i));
    return ifp.toHex();
}

} // namespace

Q_DECLARE_METATYPE(QList<QByteArray>)

void TestUdptl::encodes_data() {
    QTest::addColumn<int>("redundancy");
    QTest::addColumn<QList<QByteArray>>("ifps");     // sent in turn, hex
    QTest::addColumn<QList<QByteArray>>("expected"); // datagram of each, hex
    // seq, primary (length, bytes), 0x00 = secondary IFPs, their count, each (length, bytes).
    QTest::newRow("first, no copies yet")
        << 3 << QList<QByteArray>{"0001"} << QList<QByteArray>{"0000 02 0001 00 00"};
    QTest::newRow("copies newest first, at most three")
        << 3 << QList<QByteArray>{"0001", "c00180", "aa", "bb", "cc"}
        << QList<QByteArray>{"0000 02 0001 00 00", "0001 03 c00180 00 01 02 0001",
                             "0002 01 aa 00 02 03 c00180 02 0001",
                             "0003 01 bb 00 03 01 aa 03 c00180 02 0001",
                             "0004 01 cc 00 03 01 bb 01 aa 03 c00180"};
    QTest::newRow("no redundancy") << 0 << QList<QByteArray>{"0001", "aa"}
                                   << QList<QByteArray>{"0000 02 0001 00 00", "0001 01 aa 00 00"};
    QTest::newRow("long IFP, two-byte length")
        << 1 << QList<QByteArray>{longIfp(), "aa"}
        << QList<QByteArray>{"0000 80c8 " + longIfp() + " 00 00",
                             "0001 01 aa 00 01 80c8 " + longIfp()};
}

void TestUdptl::encodes() {
    QFETCH(int, redundancy);
    QFETCH(QList<QByteArray>, ifps);
    QFETCH(QList<QByteArray>, expected);
    Udptl udptl(redundancy);
    for (int i = 0; i < ifps.size(); ++i) {
        const Bytes datagram = udptl.encode(hex(ifps[i]));
        QCOMPARE(hexOf(datagram), hexOf(hex(expected[i].replace(' ', ""))));
    }
}

void TestUdptl::decodes_data() {
    QTest::addColumn<QList<QByteArray>>("datagrams"); // received in turn, hex
    QTest::addColumn<QByteArray>("delivered");        // "seq:ifp" each, in order
    QTest::newRow("in order") << QList<QByteArray>{"0000 02 0001 00 00",
                                                   "0001 03 c00180 00 01 02 0001"}
                              << QByteArray("0:0001 1:c00180");
    QTest::newRow("one lost, rebuilt from the next")
        << QList<QByteArray>{"0000 02 0001 00 00", "0002 01 aa 00 02 03 c00180 02 0001"}
        << QByteArray("0:0001 1:c00180 2:aa");
    QTest::newRow("more lost than copies: the copies kept")
        << QList<QByteArray>{"0000 02 0001 00 00", "0005 01 ee 00 02 01 dd 01 cc"}
        << QByteArray("0:0001 3:cc 4:dd 5:ee");
    QTest::newRow("repeat and late ones dropped")
        << QList<QByteArray>{"0000 02 0001 00 00", "0001 01 aa 00 01 02 0001",
                             "0001 01 aa 00 01 02 0001", "0000 02 0001 00 00"}
        << QByteArray("0:0001 1:aa");
    QTest::newRow("sequence wraps")
        << QList<QByteArray>{"fffe 01 aa 00 00", "0000 01 cc 00 02 01 bb 01 aa"}
        << QByteArray("65534:aa 65535:bb 0:cc");
    QTest::newRow("parity datagram: its primary only")
        << QList<QByteArray>{"0007 01 aa 80 01 03 01 55"} << QByteArray("7:aa");
    QTest::newRow("long IFP") << QList<QByteArray>{"0000 80c8 " + longIfp() + " 00 00"}
                              << QByteArray("0:" + longIfp());
    QTest::newRow("truncated primary") << QList<QByteArray>{"0000 05 0001"} << QByteArray();
    QTest::newRow("no recovery field") << QList<QByteArray>{"0000 02 0001"} << QByteArray();
    QTest::newRow("copy past the end")
        << QList<QByteArray>{"0000 01 aa 00 01 09 0102"} << QByteArray();
    QTest::newRow("fragmented length") << QList<QByteArray>{"0000 c1 00"} << QByteArray();
    QTest::newRow("too short") << QList<QByteArray>{"00", ""} << QByteArray();
    QTest::newRow("malformed one leaves the count")
        << QList<QByteArray>{"0000 01 aa 00 00", "0001 07 bb", "0001 01 bb 00 01 01 aa"}
        << QByteArray("0:aa 1:bb");
}

void TestUdptl::decodes() {
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(QByteArray, delivered);
    Udptl udptl;
    QList<QByteArray> got;
    for (QByteArray datagram : datagrams)
        for (const Udptl::Ifp &ifp : udptl.decode(hex(datagram.replace(' ', ""))))
            got.append(QByteArray::number(ifp.seq) + ':' + hexOf(ifp.data).replace(' ', ""));
    QCOMPARE(got.join(' '), delivered);
}

QTEST_GUILESS_MAIN(TestUdptl)
#include "tst_udptl.moc"
