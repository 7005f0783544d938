#include "common/Clock.h"
#include "common/ManualClock.h"
#include "common/OneShotTimer.h"

#include <QTest>

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void timersFireInDueOrderThenStartOrder() {
        ManualClock clock;
        QStringList fired;
        clock.startTimer(300, [&] { fired << "c"; });
        clock.startTimer(100, [&] { fired << "a"; });
        clock.startTimer(100, [&] { fired << "b"; });
        clock.advance(99);
        QVERIFY(fired.isEmpty());
        clock.advance(1);
        QCOMPARE(fired, QStringList({"a", "b"}));
        clock.advance(1000);
        QCOMPARE(fired, QStringList({"a", "b", "c"}));
        QCOMPARE(clock.nowMs(), 1100);
    }

    void cancelledTimerNeverFires() {
        ManualClock clock;
        bool fired = false;
        const auto id = clock.startTimer(10, [&] { fired = true; });
        clock.cancelTimer(id);
        clock.advance(100);
        QVERIFY(!fired);
    }

    // A cancelled timer whose deletion is still deferred (no event loop has returned since)
    // must stay silent: its callback may point into a wait that has already returned, as the
    // workstation's wait for the line count does with its time-out flag.
    void cancelledSystemTimerNeverFires() {
        SystemClock clock;
        bool fired = false;
        clock.cancelTimer(clock.startTimer(1, [&] { fired = true; }));
        bool later = false;
        clock.startTimer(50, [&] { later = true; });
        QVERIFY(clock.waitUntil([&] { return later; }));
        QVERIFY(!fired);
    }

    // A real-time wait with nothing to do sleeps between its checks instead of spinning a
    // core: over 300 ms it looks a few times a 20 ms tick, not thousands of times. A posted
    // event still ends the sleep at once.
    void systemWaitSleepsWhenNothingHappens() {
        SystemClock clock;
        int checks = 0;
        QVERIFY(!clock.waitUntil(
            [&] {
                ++checks;
                return false;
            },
            300));
        QVERIFY2(checks < 100, qPrintable(QString::number(checks)));
        bool posted = false;
        QMetaObject::invokeMethod(
            &clock, [&] { posted = true; }, Qt::QueuedConnection);
        QVERIFY(clock.waitUntil([&] { return posted; }, 5000));
    }

    void waitUntilJumpsToTheNextTimer() {
        ManualClock clock;
        bool done = false;
        clock.startTimer(5000, [&] { done = true; });
        QVERIFY(clock.waitUntil([&] { return done; }));
        QCOMPARE(clock.nowMs(), 5000);
    }

    void waitUntilGivesUpAtItsLimit() {
        ManualClock clock;
        int ticks = 0;
        std::function<void()> tick = [&] {
            ++ticks;
            clock.startTimer(1000, tick);
        };
        clock.startTimer(1000, tick);
        QVERIFY(!clock.waitUntil([] { return false; }, 6000));
        QCOMPARE(clock.nowMs(), 6000);
        QCOMPARE(ticks, 6);
    }

    void oneShotTimerStopsItselfAndRestarts() {
        ManualClock clock;
        int fired = 0;
        OneShotTimer timer(clock, [&] { ++fired; });
        timer.setInterval(1500);
        timer.start();
        QVERIFY(timer.isActive());
        clock.advance(1000);
        timer.start(); // restart pushes the deadline out
        clock.advance(1000);
        QCOMPARE(fired, 0);
        clock.advance(500);
        QCOMPARE(fired, 1);
        QVERIFY(!timer.isActive());
        clock.advance(5000);
        QCOMPARE(fired, 1);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
