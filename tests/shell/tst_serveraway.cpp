// The main terminal's lines when the database server is away or slow: the caller lookup, in a
// thread of its own, gives up at its deadline and the call goes on as for an unknown caller;
// the missed calls and history the calls leave wait and are written once the server is back.
#include "common/ManualClock.h"
#include "prospects/Database.h"
#include "prospects/MissedCalls.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "shell/CallFollowUp.h"
#include "shell/CallerLookupWorker.h"
#include "shell/DataModuleLineAccess.h"
#include "support/PostgresServer.h"
#include "support/ScriptedPrompts.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

class TestServerAway : public QObject {
    Q_OBJECT
    PostgresServer *m_server = nullptr;

private slots:
    void initTestCase() { TELVORAN_SHARED_SERVER(m_server); }

    void aServerThatDoesNotAnswerInTimeLeavesTheCallerUnknown() {
        const QString address = m_server->createDatabase();
        ManualClock clock;
        ScriptedPrompts prompts;
        Database db(address, Database::Options{}, clock);
        ProspectsSchema::create(db);
        TDMData data(db, prompts);
        data.openTables();
        Table &company = data.TblData();
        company.insert();
        company.field("Company").setAsString("Zeta Ltd");
        company.field("PostalCode").setAsString("M1");
        company.field("Tel").setAsString("0161 496 0000");
        company.post();

        CallerLookupWorker worker(address, Database::Options{}, 500);
        DataModuleLineAccess access(data);
        access.setLookupWorker(&worker);
        const auto found = access.findByTelephone("01614960000");
        QVERIFY(found);
        QCOMPARE(found->company, "Zeta Ltd");
        QVERIFY(!access.lastLookupTimedOut());
        QVERIFY(!access.findByTelephone("01999999999"));
        QVERIFY(!access.lastLookupTimedOut());

        // Another session holds the table: the worker's statement waits for it; the line does
        // not.
        const QString name = QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase("QPSQL", name);
            holder.setHostName("127.0.0.1");
            holder.setPort(m_server->port());
            holder.setUserName(m_server->user());
            holder.setDatabaseName(address.section(u'/', -1));
            QVERIFY2(holder.open(), qPrintable(holder.lastError().text()));
            QSqlQuery q(holder);
            QVERIFY(q.exec("BEGIN"));
            QVERIFY(q.exec("LOCK TABLE company IN ACCESS EXCLUSIVE MODE"));

            QVERIFY(!access.findByTelephone("01614960000"));
            QVERIFY(access.lastLookupTimedOut());
            // Still held: the lookup gave up rather than waited.
            QSqlQuery check(holder);
            QVERIFY(check.exec("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'relation' AND "
                               "mode = 'AccessExclusiveLock' AND granted"));
            QVERIFY(check.next());
            QVERIFY(check.value(0).toInt() >= 1);
            QVERIFY(q.exec("ROLLBACK"));
        }
        QSqlDatabase::removeDatabase(name);

        // The server answers again: so does the lookup.
        const auto again = access.findByTelephone("01614960000");
        QVERIFY(again);
        QCOMPARE(again->company, "Zeta Ltd");
        QVERIFY(!access.lastLookupTimedOut());
    }

    void missedCallsWaitForTheServerAndAreNotLost() {
        const QString address = m_server->createDatabase();
        ManualClock clock;
        ScriptedPrompts prompts;
        Database db(address, Database::Options{}, clock);
        ProspectsSchema::create(db);
        MissedCalls missed(db);
        CallFollowUp followUp(nullptr, &missed, prompts);
        auto call = [](int line, const QString &number) {
            EndedCall ended;
            ended.line = line;
            ended.caller = {number, QStringLiteral("No Record"), 0};
            ended.endedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 42));
            ended.reached = EndedCall::Reached::Ringing;
            return ended;
        };
        followUp.callEnded(call(1, "01614960001"));
        QCOMPARE(missed.openCount(), 1);

        m_server->stop();
        followUp.callEnded(call(2, "01614960002"));
        followUp.callEnded(call(1, "01614960003"));
        QCOMPARE(followUp.pendingCount(), 2);
        followUp.retryPending();
        QCOMPARE(followUp.pendingCount(), 2);
        QString error;
        QVERIFY2(m_server->startAgain(&error), qPrintable(error));
        clock.advance(60'000); // the database's next attempt to connect
        QTRY_COMPARE_WITH_TIMEOUT((followUp.retryPending(), followUp.pendingCount()), 0, 10'000);
        const QList<MissedCalls::Entry> entries = missed.entries();
        QCOMPARE(entries.size(), 3);
        // In the order the calls ended.
        QCOMPARE(entries[1].number, "01614960002");
        QCOMPARE(entries[2].number, "01614960003");
        // The lost server is the database's to tell, once; the follow-up adds nothing.
        QCOMPARE(prompts.shown().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServerAway)
#include "tst_serveraway.moc"
