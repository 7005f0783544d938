/*
 * Checks how dates turn into short text with a two-digit year and back, in the day, month and year
 * order that is currently set. That order is shared state of the DateFormats namespace, so a test
 * sets the one it needs before it formats or parses.
 */
#include "common/DateFormats.h"

#include <QTest>

using namespace DateFormats;

class TestDateFormats : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and data row, so an order set by one does not
    // leak into the next.
    void cleanup() { setOrder(Order::DayMonthYear); }

    void orderFromSystemFormat_data() {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("M/d/yyyy") << "M/d/yyyy"
                                  << "mm/dd/yy";
        QTest::newRow("d/M/yyyy") << "d/M/yyyy"
                                  << "dd/mm/yy";
        // The system's separator is not taken over: dots and dashes both become slashes.
        QTest::newRow("dd.MM.yyyy") << "dd.MM.yyyy"
                                    << "dd/mm/yy";
        QTest::newRow("yyyy-MM-dd") << "yyyy-MM-dd"
                                    << "yy/mm/dd";
        // Upper-case D and Y are not recognised. This row and the next end up month first, just as
        // the empty format does.
        QTest::newRow("upper D") << "DD/MM/YYYY"
                                 << "mm/dd/yy";
        QTest::newRow("upper Y") << "YYYY-MM-DD"
                                 << "mm/dd/yy";
        QTest::newRow("empty") << ""
                               << "mm/dd/yy";
    }
    void orderFromSystemFormat() {
        QFETCH(QString, system);
        QFETCH(QString, pattern);
        // The namespace must be spelled out, because the test method of the same name hides the
        // function.
        setOrder(DateFormats::orderFromSystemFormat(system));
        QCOMPARE(shortDatePattern(), pattern);
    }

    void dateTimeText() {
        setOrder(Order::DayMonthYear);
        QCOMPARE(formatDateTime(QDateTime(QDate(2026, 12, 21), QTime(14, 5))),
                 QString("21/12/26 14:05"));
        setOrder(Order::MonthDayYear);
        QCOMPARE(formatShortDate(QDate(2026, 1, 2)), QString("01/02/26"));
        setOrder(Order::YearMonthDay);
        QCOMPARE(formatShortDate(QDate(2026, 1, 2)), QString("26/01/02"));
    }

    // Seen from 2026 the window runs from 1976 to 2075: 75 becomes 2075, while 76 falls back to
    // 1976.
    void twoDigitYearWindow_data() {
        QTest::addColumn<int>("yy");
        QTest::addColumn<int>("year");
        QTest::newRow("49") << 49 << 2049;
        QTest::newRow("75") << 75 << 2075;
        QTest::newRow("76") << 76 << 1976;
        QTest::newRow("77") << 77 << 1977;
        QTest::newRow("00") << 0 << 2000;
        QTest::newRow("99") << 99 << 1999;
    }
    void twoDigitYearWindow() {
        QFETCH(int, yy);
        QFETCH(int, year);
        QCOMPARE(expandTwoDigitYear(yy, 2026), year);
        setOrder(Order::DayMonthYear);
        // Padding to two digits turns 0 into "01/02/00", which must parse as 1 February 2000.
        QCOMPARE(parseShortDate(QString("01/02/%1").arg(yy, 2, 10, QChar('0')), QDate(2026, 6, 1)),
                 QDate(year, 2, 1));
    }

    void parseRejectsBadText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty mask") << "  /  /  ";
        QTest::newRow("two parts") << "01/02";
        QTest::newRow("letters") << "aa/02/26";
        QTest::newRow("month 13") << "01/13/26";
    }
    void parseRejectsBadText() {
        QFETCH(QString, text);
        // The order matters for "01/13/26": day first it asks for month 13, but month first it
        // would be a valid 13 January.
        setOrder(Order::DayMonthYear);
        QVERIFY(!parseShortDate(text).isValid());
    }
};

QTEST_GUILESS_MAIN(TestDateFormats)
#include "tst_dateformats.moc"
