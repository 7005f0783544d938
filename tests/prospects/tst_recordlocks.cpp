/*
 * Checks that a record in edit is locked against other copies of the program and that the lock
 * goes when it should. The rival is a separate process, a second Database on the same location, or
 * a lock row written by hand with a chosen host, pid and heartbeat age. In each test a Table tries
 * edit(), and editError() turns the outcome into a code. A lock has to end with post, cancel or
 * the death of its holder, and to last while a live holder's heartbeat runs.
 */
#include "Fixture.h"

#include "prospects/EngineError.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSysInfo>

class TstRecordLocks : public QObject {
    Q_OBJECT
private slots:
    void otherProcessHoldsTheRecord();
    void killedHolderNoLongerBlocks();
    void postAndCancelRelease();
    void staleLocks_data();
    void staleLocks();
    void heartbeatKeepsALongEditLocked();

private:
    // On 0 the table is left in Edit and holds the lock, so a successful call changes what later
    // checks see.
    static int editError(Table &t) {
        try {
            t.edit();
            return 0;
        } catch (const EngineError &e) {
            return e.code();
        }
    }
    static void startHolder(QProcess &p, const QString &dir, const QString &name) {
        p.start(QStringLiteral(LOCKHOLDER_PATH), {dir, name});
        QVERIFY(p.waitForStarted());
        // Waiting for the holder's line keeps the test from trying the record before the lock is
        // taken.
        QVERIFY(p.waitForReadyRead(10000));
        QCOMPARE(p.readLine().trimmed(), QByteArray("locked"));
    }
};

void TstRecordLocks::otherProcessHoldsTheRecord() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    QProcess holder;
    startHolder(holder, fx.location, "Ann");
    t->locate({"Name"}, {"Ann"});
    QCOMPARE(editError(*t), int(EngineError::RecordLocked));
    QCOMPARE(t->state(), Table::State::Browse);
    // Other records stay free.
    t->next();
    QCOMPARE(editError(*t), 0);
    t->cancel();
    holder.write("release\n");
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    // Ann is the first record in key order, the one the holder had.
    t->first();
    QCOMPARE(editError(*t), 0);
    t->field("City").setAsString("Hull");
    t->post();
}

void TstRecordLocks::killedHolderNoLongerBlocks() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    QProcess holder;
    startHolder(holder, fx.location, "Ann");
    t->first();
    QCOMPARE(editError(*t), int(EngineError::RecordLocked));
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    // The crashed copy's lock row is still there, but its process is gone; a server ends the
    // lock with the connection, as soon as it sees the connection close.
    QTRY_COMPARE_WITH_TIMEOUT(editError(*t), 0, 2000);
    QCOMPARE(t->state(), Table::State::Edit);
}

void TstRecordLocks::postAndCancelRelease() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto a = fx.standardPeople();
    Database otherCopy(fx.location, fx.clock);
    Table b(otherCopy, Fixture::people());
    b.open();
    a->first();
    b.first();
    a->edit();
    QCOMPARE(editError(b), int(EngineError::RecordLocked));
    a->cancel();
    // This success leaves b in Edit, which is why a is refused on the next line and b can write
    // City.
    QCOMPARE(editError(b), 0);
    QCOMPARE(editError(*a), int(EngineError::RecordLocked));
    b.field("City").setAsString("Hull");
    b.post();
    QCOMPARE(editError(*a), 0);
    QCOMPARE(a->field("City").asString(), "Hull"); // edit reads the record afresh
    a->deleteRecord();
    // Seven standard people less the one deleted.
    QCOMPARE(a->recordCount(), 6);
}

void TstRecordLocks::staleLocks_data() {
    QTest::addColumn<bool>("sameHost");
    QTest::addColumn<bool>("pidAlive");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("blocks");
    QTest::newRow("live copy on this host") << true << true << qint64(5000) << true;
    QTest::newRow("dead copy on this host") << true << false << qint64(5000) << false;
    QTest::newRow("other host, fresh heartbeat") << false << true << qint64(5000) << true;
    QTest::newRow("other host, expired heartbeat") << false << true << qint64(120000) << false;
    // An expired heartbeat outweighs a running process on the same host.
    QTest::newRow("live pid but expired heartbeat") << true << true << qint64(120000) << false;
}

void TstRecordLocks::staleLocks() {
    QFETCH(bool, sameHost);
    QFETCH(bool, pidAlive);
    QFETCH(qint64, ageMs);
    QFETCH(bool, blocks);
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    t->first();
    qint64 pid = QCoreApplication::applicationPid();
    if (!pidAlive)
        pid = 4194304 + 1; // above the kernel's largest pid: never a live process
    // Writes the lock as another copy would have left it, its heartbeat ageMs behind the fixture's
    // clock, so the test need not wait in real time.
    fx.db->exec(
        "INSERT INTO _locks (tbl, rid, owner, pid, host, heartbeat) VALUES (?, ?, ?, ?, ?, ?)",
        {"people", t->rowId(), "someone-else", pid,
         sameHost ? QSysInfo::machineHostName() : QString("elsewhere"),
         fx.clock.currentDateTime().toMSecsSinceEpoch() - ageMs});
    QCOMPARE(editError(*t), blocks ? int(EngineError::RecordLocked) : 0);
}

void TstRecordLocks::heartbeatKeepsALongEditLocked() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto a = fx.standardPeople();
    Database otherCopy(fx.location, fx.clock);
    Table b(otherCopy, Fixture::people());
    b.open();
    a->first();
    b.first();
    a->edit();
    // Moving the shared clock five timeouts on would expire the lock if the heartbeat were not
    // renewed on the way.
    fx.clock.advance(5 * Database::LockTimeoutMs); // the heartbeat timer runs meanwhile
    QCOMPARE(editError(b), int(EngineError::RecordLocked));
}

QTEST_GUILESS_MAIN(TstRecordLocks)
#include "tst_recordlocks.moc"
