/*
 * Announces blocks of phone numbers with their region, then asks for their E.164 forms and checks
 * each answer against InternationalNumber::e164 called directly. Answers must agree whether or not
 * a number was expected; unexpectedCount() tells how many were not met by the announced ones. The
 * table-driven test feeds its rows to one function, where the order of asking decides what is
 * passed over, and the last test sends a long list through in order.
 */
#include "prospects/InternationalNumber.h"
#include "prospects/InternationalNumbersAhead.h"

#include <QTest>

// Numbers worked out ahead give the same forms as worked out at once, whatever is asked.
class TstInternationalNumbersAhead : public QObject {
    Q_OBJECT
private slots:
    void answersAsWorkedOutAtOnce_data();
    void answersAsWorkedOutAtOnce();
    void manyBlocksInOrder();
};

namespace {

// "number" or "number@region"; GB unless told.
std::pair<QString, QString> numberAndRegion(const QString &entry) {
    // The split is at the first '@': "617 555 0123@US" gives "617 555 0123" and "US".
    const qsizetype at = entry.indexOf(u'@');
    return at < 0 ? std::pair{entry, QStringLiteral("GB")}
                  : std::pair{entry.left(at), entry.mid(at + 1)};
}

} // namespace

void TstInternationalNumbersAhead::answersAsWorkedOutAtOnce_data() {
    QTest::addColumn<QList<QStringList>>("blocks"); // each block's numbers, its region first
    QTest::addColumn<QStringList>("asked");         // "-" clears
    QTest::addColumn<int>("unexpected");

    const QStringList gb{"GB", "(0161) 496 0000", "01904 123456", "4960000", "+1 617 555 0123"};
    QTest::newRow("each in order") << QList<QStringList>{gb} << gb.mid(1) << 0;
    QTest::newRow("some passed over")
        << QList<QStringList>{gb} << QStringList{"01904 123456", "+1 617 555 0123"} << 0;
    // Reaching 01904 123456 gives up the number before it, so asking for that one afterwards
    // counts as unexpected.
    QTest::newRow("a passed-over number asked after")
        << QList<QStringList>{gb} << QStringList{"01904 123456", "(0161) 496 0000"} << 1;
    QTest::newRow("asked again once answered")
        << QList<QStringList>{gb} << QStringList{"4960000", "4960000"} << 1;
    QTest::newRow("never expected") << QList<QStringList>{gb} << QStringList{"0113 496 0000"} << 1;
    // The same digits under US do not match the GB entry and count once; the miss uses nothing up,
    // so the GB question is still met.
    QTest::newRow("another region")
        << QList<QStringList>{gb} << QStringList{"(0161) 496 0000@US", "(0161) 496 0000"} << 1;
    QTest::newRow("cleared") << QList<QStringList>{gb} << QStringList{"-", "01904 123456"} << 1;
    // The US question passes the three GB numbers left. 01904 123456 is then a miss, and so is
    // (0161) 496 0000 under GB, since the one still waiting is for US: two in all.
    QTest::newRow("second block passes the rest of the first")
        << QList<QStringList>{gb, {"US", "617 555 0123", "(0161) 496 0000"}}
        << QStringList{"(0161) 496 0000", "617 555 0123@US", "01904 123456", "(0161) 496 0000"}
        << 2;
    QTest::newRow("not a number, empty, blank")
        << QList<QStringList>{{"GB", "abc", "", " ", "0"}} << QStringList{"abc", "", " ", "0"} << 0;
}

void TstInternationalNumbersAhead::answersAsWorkedOutAtOnce() {
    QFETCH(QList<QStringList>, blocks);
    QFETCH(QStringList, asked);
    QFETCH(int, unexpected);
    InternationalNumbersAhead ahead;
    for (const QStringList &block : blocks)
        ahead.expect(block.mid(1), block.first());
    for (const QString &entry : asked) {
        if (entry == "-") {
            ahead.clear();
            continue;
        }
        const auto [number, region] = numberAndRegion(entry);
        QCOMPARE(ahead.e164(number, region), InternationalNumber::e164(number, region));
    }
    QCOMPARE(ahead.unexpectedCount(), unexpected);
}

// Blocks expected while earlier ones are still being worked on, as an import reads ahead.
void TstInternationalNumbersAhead::manyBlocksInOrder() {
    InternationalNumbersAhead ahead;
    QStringList all;
    for (int i = 0; i < 2000; ++i)
        all.append(QStringLiteral("(01%1) %2").arg(100 + i % 900).arg(400000 + i * 37));
    // Seven blocks of 256 and a last one of 208, as mid() stops at the end of the list.
    for (qsizetype start = 0; start < all.size(); start += 256)
        ahead.expect(all.mid(start, 256), "GB");
    for (const QString &number : all)
        QCOMPARE(ahead.e164(number, "GB"), InternationalNumber::e164(number, "GB"));
    QCOMPARE(ahead.unexpectedCount(), 0);
}

QTEST_GUILESS_MAIN(TstInternationalNumbersAhead)
#include "tst_internationalnumbersahead.moc"
