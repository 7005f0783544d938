#include "shell/SingleInstanceGuard.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Two instances in one process stand for two starts of the program; a fresh directory per
// test keeps the lock and socket names apart from any other run.
class TestSingleInstanceGuard : public QObject {
    Q_OBJECT
private slots:
    void secondStartCallsTheFirstForward() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SingleInstanceGuard first(dir.path(), "Telvoran");
        QSignalSpy activation(&first, &SingleInstanceGuard::activationRequested);
        QVERIFY(first.acquire());
        QVERIFY(first.isHeld());

        SingleInstanceGuard second(dir.path(), "Telvoran");
        QVERIFY(!second.acquire());
        QVERIFY(!second.isHeld());
        QTRY_COMPARE(activation.size(), 1);
        QCOMPARE(SingleInstanceGuard::alreadyRunningText(), QString("Mailslot already exists"));

        // A third start does the same.
        SingleInstanceGuard third(dir.path(), "Telvoran");
        QVERIFY(!third.acquire());
        QTRY_COMPARE(activation.size(), 2);
    }

    void anotherTitleIsAnotherProgram() {
        QTemporaryDir dir;
        SingleInstanceGuard telvoran(dir.path(), "Telvoran");
        SingleInstanceGuard other(dir.path(), "Telvoran Demo");
        QVERIFY(telvoran.acquire());
        QVERIFY(other.acquire());
    }

    void startAfterTheFirstEndedRunsAlone() {
        QTemporaryDir dir;
        {
            SingleInstanceGuard first(dir.path(), "Telvoran");
            QVERIFY(first.acquire());
        }
        SingleInstanceGuard next(dir.path(), "Telvoran");
        QSignalSpy activation(&next, &SingleInstanceGuard::activationRequested);
        QVERIFY(next.acquire());
        // And it can be called forward in its turn.
        SingleInstanceGuard later(dir.path(), "Telvoran");
        QVERIFY(!later.acquire());
        QTRY_COMPARE(activation.size(), 1);
    }

    // A crashed instance leaves its lock and socket files behind; its process is gone.
    void leftoversOfACrashedInstanceAreTakenOver() {
        QTemporaryDir dir;
        QFile lock(dir.filePath("Telvoran.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // No such process: pids are far below this on Linux.
        lock.write("999999999\ntelvoran\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        QFile socketLeftover(dir.filePath("Telvoran.sock"));
        QVERIFY(socketLeftover.open(QIODevice::WriteOnly));
        socketLeftover.close();

        SingleInstanceGuard guard(dir.path(), "Telvoran");
        QSignalSpy activation(&guard, &SingleInstanceGuard::activationRequested);
        QVERIFY(guard.acquire());
        SingleInstanceGuard second(dir.path(), "Telvoran");
        QVERIFY(!second.acquire());
        QTRY_COMPARE(activation.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstanceGuard)
#include "tst_singleinstanceguard.moc"
