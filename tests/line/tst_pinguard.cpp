// The terminal's count of wrong remote PINs: the lock after ten within an hour, its fifteen
// minutes, and both kept across a restart (a new guard reading the same settings store).

#include "common/ManualClock.h"
#include "config/SettingsStore.h"
#include "line/PinGuard.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestPinGuard : public QObject {
    Q_OBJECT

private slots:
    // Steps: "w" a wrong PIN, "r" a restart, "+N" N minutes pass, "L"/"U" expect locked or not.
    void lockAndRestart_data() {
        QTest::addColumn<QString>("steps");
        QTest::newRow("nine wrong PINs do not lock, the tenth does") << "wwwwwwwwwUwL";
        QTest::newRow("the count survives a restart") << "wwwwwwwwwrUwL";
        QTest::newRow("the lock survives a restart") << "wwwwwwwwwwLrL";
        QTest::newRow("the lock ends after fifteen minutes") << "wwwwwwwwwwL+14L+1U";
        QTest::newRow("after the lock the count starts afresh") << "wwwwwwwwwwL+15UwU";
        QTest::newRow("wrong PINs older than an hour no longer count") << "wwwww+61wwwwwUwwwwwL";
        QTest::newRow("a wrong PIN while locked does not extend the lock") << "wwwwwwwwwwL+10wL+5U";
    }
    void lockAndRestart() {
        QFETCH(QString, steps);
        QTemporaryDir dir;
        const SettingsStore store(dir.filePath("telvoran.reg"));
        ManualClock clock;
        auto guard = std::make_unique<PinGuard>(store, clock);
        QDateTime lockStart;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QChar step = steps.at(i);
            if (step == u'w') {
                if (guard->wrongPin())
                    lockStart = clock.currentDateTime();
            } else if (step == u'r') {
                guard = std::make_unique<PinGuard>(store, clock);
            } else if (step == u'+') {
                qsizetype end = i + 1;
                while (end < steps.size() && steps.at(end).isDigit())
                    ++end;
                clock.advance(steps.mid(i + 1, end - i - 1).toLongLong() * 60000);
                i = end - 1;
            } else {
                QVERIFY2(guard->isLocked() == (step == u'L'), qPrintable(steps.left(i + 1)));
                if (step == u'L')
                    QCOMPARE(guard->lockedUntil(), lockStart.addSecs(PinGuard::LockSecs));
                else
                    QVERIFY(!guard->lockedUntil().isValid());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestPinGuard)
#include "tst_pinguard.moc"
