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

    // One user may run the desk on two profiles at once; each profile still has one copy.
    void eachProfileHasAGuardOfItsOwn() {
        QTemporaryDir dir;
        SingleInstanceGuard office(dir.path(), "Telvoran", "/home/a/.config/Telvoran");
        SingleInstanceGuard demo(dir.path(), "Telvoran", "/home/a/demo/config");
        QSignalSpy officeCalled(&office, &SingleInstanceGuard::activationRequested);
        QVERIFY(office.acquire());
        QVERIFY(demo.acquire());
        // The same profile written another way is the same profile.
        SingleInstanceGuard again(dir.path(), "Telvoran", "/home/a/.config/./Telvoran/");
        QVERIFY(!again.acquire());
        QTRY_COMPARE(officeCalled.size(), 1);
    }

    // A tel: link opened while the desk runs: the number goes to the running copy.
    void aSecondStartHandsItsNumberOver() {
        QTemporaryDir dir;
        SingleInstanceGuard first(dir.path(), "Telvoran", dir.path());
        QSignalSpy activation(&first, &SingleInstanceGuard::activationRequested);
        QSignalSpy handed(&first, &SingleInstanceGuard::numberHanded);
        QVERIFY(first.acquire());
        QVERIFY(!SingleInstanceGuard(dir.path(), "Telvoran", dir.path()).acquire("+441614960000"));
        QTRY_COMPARE(handed.size(), 1);
        QCOMPARE(handed.first().first().toString(), QString("+441614960000"));
        QCOMPARE(activation.size(), 1);
        // A plain second start hands no number.
        QVERIFY(!SingleInstanceGuard(dir.path(), "Telvoran", dir.path()).acquire());
        QTRY_COMPARE(activation.size(), 2);
        QCOMPARE(handed.size(), 1);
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
        const QString lockName = SingleInstanceGuard(dir.path(), "Telvoran").lockFileName();
        QFile lock(lockName);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // No such process: pids are far below this on Linux.
        lock.write("999999999\ntelvoran\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        QFile socketLeftover(QString(lockName).replace(".lock", ".sock"));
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
