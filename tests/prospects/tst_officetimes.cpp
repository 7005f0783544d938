#include "prospects/OfficeTimes.h"

#include <QTest>

// The order of a weekday's office times: what the office-hours editor refuses.
class TestOfficeTimes : public QObject {
    Q_OBJECT
private slots:
    void order_data() {
        QTest::addColumn<QString>("times"); // StartDay StartBreak FinishBreak FinishDay, "-" blank
        QTest::addColumn<QString>("problem");
        QTest::newRow("a working day with a break") << "09:00 12:30 13:30 17:30"
                                                    << "";
        QTest::newRow("no break") << "09:00 - - 17:30"
                                  << "";
        QTest::newRow("closed all day") << "- - - -"
                                        << "";
        QTest::newRow("opening time only") << "09:00 - - -"
                                           << "";
        QTest::newRow("closes before it opens") << "17:30 - - 09:00"
                                                << "FinishDay must be later than StartDay.";
        QTest::newRow("closes as it opens") << "09:00 - - 09:00"
                                            << "FinishDay must be later than StartDay.";
        QTest::newRow("break ends before it starts")
            << "09:00 13:30 12:30 17:30"
            << "FinishBreak must be later than StartBreak.";
        QTest::newRow("break before opening") << "09:00 08:00 08:30 17:30"
                                              << "StartBreak must not be before StartDay.";
        QTest::newRow("break after closing") << "09:00 17:00 18:00 17:30"
                                             << "FinishBreak must not be after FinishDay.";
    }
    void order() {
        QFETCH(QString, times);
        QFETCH(QString, problem);
        const QStringList t = times.split(' ');
        const auto at = [&](int i) { return OfficeTimes::parse(t[i] == "-" ? "" : t[i]); };
        QCOMPARE(OfficeTimes::orderProblem({at(0), at(1), at(2), at(3)}), problem);
    }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::newRow("stored") << "09:05:00" << QTime(9, 5);
        QTest::newRow("shown") << "09:05" << QTime(9, 5);
        QTest::newRow("one-digit hour") << "9:05" << QTime(9, 5);
        QTest::newRow("blank") << "" << QTime();
        QTest::newRow("not a time") << "noon" << QTime();
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        QCOMPARE(OfficeTimes::parse(text), time);
    }
};

QTEST_GUILESS_MAIN(TestOfficeTimes)
#include "tst_officetimes.moc"
