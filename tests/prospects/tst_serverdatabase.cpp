// What a database shared on a PostgreSQL server adds: other terminals' changes shown at once,
// record locks that name their holder and die with its connection, and a server that goes
// away for a while.
#include "Fixture.h"

#include "prospects/CsvImport.h"
#include "prospects/EngineError.h"
#include "prospects/PostgresBackend.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "prospects/TableModel.h"
#include "support/PostgresServer.h"
#include "support/ScriptedPrompts.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// Tries to edit and gives 0 or the engine's error code, with its text in message if wanted. After
// 0 the table stays in Edit and keeps the lock.
int editError(Table &t, QString *message = nullptr) {
    try {
        t.edit();
        return 0;
    } catch (const EngineError &e) {
        if (message)
            *message = e.message();
        return e.code();
    }
}

} // namespace

class TstServerDatabase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void passwordNeverInTheAddress_data();
    void passwordNeverInTheAddress();
    void otherTerminalsChangesShowWithoutMoving();
    void lockNamesItsHolderAndDiesWithItsConnection();
    void serverRestartIsSurvived();
    void statementTimeout_data();
    void statementTimeout();
    void passwordFileOthersCanReadIsNamed();
    void importCutShortSaysHowFarItCame();
    void reachableIsAskedOfTheServer();

private:
    // Set in initTestCase and used by the tests that create a database, run SQL or restart the
    // server.
    PostgresServer *m_server = nullptr;
};

// No statement waits longer than the statement time-out for the server: 10 s unless the
// address says otherwise; a statement past it fails instead of holding the desk.
void TstServerDatabase::statementTimeout_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("shown");
    QTest::newRow("default") << QString() << "10s";
    QTest::newRow("from the address") << "statement_timeout=300"
                                      << "300ms";
    QTest::newRow("beside other server options")
        << "options=-c%20work_mem%3D8MB&statement_timeout=300"
        << "300ms";
}

void TstServerDatabase::statementTimeout() {
    QFETCH(QString, option);
    QFETCH(QString, shown);
    QString address = m_server->createDatabase();
    if (!option.isEmpty())
        address += (address.contains(u'?') ? u'&' : u'?') + option;
    ManualClock clock;
    Database db(address, Database::Options{}, clock);
    QSqlQuery q(db.connection());
    QVERIFY(q.exec("SHOW statement_timeout"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), shown);
    if (shown == "300ms") {
        QVERIFY(!q.exec("SELECT pg_sleep(5)"));
        QVERIFY2(q.lastError().text().contains("statement timeout"),
                 qPrintable(q.lastError().text()));
    }
    // The server's end of the session probes a desk that vanished: its locks go with it.
    for (const auto &[setting, value] : {std::pair{"tcp_keepalives_idle", "10"},
                                         {"tcp_keepalives_interval", "5"},
                                         {"tcp_keepalives_count", "3"},
                                         {"tcp_user_timeout", "15000"}}) {
        QVERIFY(q.exec(QString("SHOW ") + setting));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString(value));
    }
    if (option.contains("work_mem")) {
        QVERIFY(q.exec("SHOW work_mem"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), "8MB");
    }
}

// libpq ignores a password file others may read and says why only on stderr: the open's
// error says it too.
void TstServerDatabase::passwordFileOthersCanReadIsNamed() {
    const QString address = m_server->createDatabase();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("pgpass");
    QVERIFY(QFile::copy(m_server->passwordFile(), path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther));
    const QByteArray kept = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", path.toLocal8Bit());
    QString failure;
    try {
        ManualClock clock;
        Database db(address, Database::Options{}, clock);
    } catch (const EngineError &e) {
        failure = e.message();
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QString fine;
    try {
        ManualClock clock;
        Database db(address, Database::Options{}, clock);
    } catch (const EngineError &e) {
        fine = e.message();
    }
    qputenv("PGPASSFILE", kept);
    QVERIFY2(failure.contains("has group or world access; permissions should be u=rw (0600)"),
             qPrintable(failure));
    QVERIFY2(failure.contains(path), qPrintable(failure));
    QVERIFY2(fine.isEmpty(), qPrintable(fine));
}

// The server goes away half way through an import: the import says how many rows it stored,
// and that count is true; the same file imported again adds exactly the rest.
void TstServerDatabase::importCutShortSaysHowFarItCame() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    ProspectsSchema::create(*fx.db);
    ScriptedPrompts prompts;
    TDMData dm(*fx.db, prompts);
    dm.openTables();
    constexpr int Total = 2000;
    QByteArray data;
    for (int i = 0; i < Total; ++i)
        data += "Company " + QByteArray::number(i) + ",LS" + QByteArray::number(i % 9) + "\r\n";
    const QString file = fx.dir.filePath("prospects.csv");
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(data), data.size());
    }
    CsvImportMapping mapping;
    for (int i = 0; i < CsvImportMapping::Count; ++i) {
        const QByteArray field = CsvImportMapping::tableFields()[size_t(i)];
        mapping.numbers[size_t(i)] = field == "Company" ? 1 : field == "PostalCode" ? 2 : 0;
    }
    auto stored = [&] {
        qint64 n = -1;
        QSqlQuery q(fx.db->connection());
        if (q.exec("SELECT COUNT(*) FROM company") && q.next())
            n = q.value(0).toLongLong();
        return n;
    };

    CsvImport import(dm.TblData(), prompts);
    prompts.queueAnswer(UserPrompts::Answer::Yes);
    const CsvImport::Result cut = import.importFile(file, mapping, [&](const CsvImport::Step &s) {
        fx.clock.advance(10); // a batch is committed every CsvImport::CommitMs
        if (s.lines == Total / 2)
            m_server->stop();
        return true;
    });
    QString error;
    QVERIFY2(m_server->startAgain(&error), qPrintable(error));
    QVERIFY(cut.interrupted);
    QVERIFY(cut.imported > 0 && cut.imported < Total);
    // The question, then the one error.
    QCOMPARE(prompts.shown().size(), 2);
    QCOMPARE(prompts.shown().last().kind, "error");
    QVERIFY2(prompts.shown().last().text.endsWith(
                 QString("\n\n%1 of %2 rows stored; importing the same file again adds only the "
                         "rest")
                     .arg(cut.imported)
                     .arg(Total)),
             qPrintable(prompts.shown().last().text));
    fx.clock.advance(60'000); // the database's next attempt to connect
    QTRY_COMPARE_WITH_TIMEOUT(stored(), qint64(cut.imported), 10'000);

    prompts.clear();
    prompts.queueAnswer(UserPrompts::Answer::Yes);
    const CsvImport::Result again = import.importFile(file, mapping, [&](const CsvImport::Step &) {
        fx.clock.advance(10);
        return true;
    });
    QVERIFY(!again.interrupted);
    QCOMPARE(again.imported, Total - cut.imported);
    QCOMPARE(stored(), qint64(Total));
}

// Before a connection is made again the server is asked briefly whether it can be reached.
void TstServerDatabase::reachableIsAskedOfTheServer() {
    const PostgresBackend running(m_server->address("postgres"), QString(), QString());
    QVERIFY(running.reachable(Database::ReachableProbeMs));
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close(); // nothing listens there now
    const PostgresBackend gone(QStringLiteral("postgresql://telvoran@127.0.0.1:%1/x").arg(port),
                               QString(), QString());
    QVERIFY(!gone.reachable(Database::ReachableProbeMs));
}

void TstServerDatabase::initTestCase() {
    // A QFAIL in initTestCase keeps the tests after it from running, so m_server is not used while
    // unset.
    if (!TestDatabase::onServer())
        QFAIL("run with TELVORAN_TEST_BACKEND=postgresql");
    TELVORAN_SHARED_SERVER(m_server);
}

void TstServerDatabase::passwordNeverInTheAddress_data() {
    QTest::addColumn<bool>("inAddress");
    QTest::addColumn<bool>("passwordFile");
    QTest::addColumn<bool>("sealedSetting");
    QTest::addColumn<bool>("opens");
    QTest::newRow("from the password file") << false << true << false << true;
    QTest::newRow("from the sealed setting") << false << false << true << true;
    QTest::newRow("neither") << false << false << false << false;
    // Only the address carries the password here; it must be refused, not used.
    QTest::newRow("in the address: refused") << true << true << false << false;
}

void TstServerDatabase::passwordNeverInTheAddress() {
    QFETCH(bool, inAddress);
    QFETCH(bool, passwordFile);
    QFETCH(bool, sealedSetting);
    QFETCH(bool, opens);
    QString address = m_server->createDatabase();
    if (inAddress)
        address.replace(QStringLiteral("telvoran@"), "telvoran:" + m_server->password() + u'@');
    // The variable is process-wide, so its value is put back before the checks at the end: a
    // failing check returns at once.
    const QByteArray kept = qgetenv("PGPASSFILE");
    // With a path that does not exist, the password file cannot help a row that is not meant to
    // use it.
    qputenv("PGPASSFILE", passwordFile ? kept : QByteArray("/nonexistent/pgpass"));
    ManualClock clock;
    QString failure;
    try {
        Database db(address,
                    Database::Options{sealedSetting ? m_server->password() : QString(), QString()},
                    clock);
        QVERIFY(db.isServer());
    } catch (const EngineError &e) {
        failure = e.message();
    }
    qputenv("PGPASSFILE", kept);
    QCOMPARE(failure.isEmpty(), opens);
    // The error text must not repeat the password, even when the address held it.
    QVERIFY2(!failure.contains(m_server->password()), qPrintable(failure));
    if (inAddress)
        QVERIFY(failure.contains("~/.pgpass"));
}

void TstServerDatabase::otherTerminalsChangesShowWithoutMoving() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto shown = fx.standardPeople();
    TableModel grid(*shown, {"Name", "City"});
    QVERIFY(shown->locate({"Name"}, {"Cat"}));
    QCOMPARE(grid.rowCount(), 7);
    // Made after locate, so that only moves from here on are counted.
    QSignalSpy moved(shown.get(), &Table::currentChanged);

    Database desk(fx.location, fx.clock);
    Table other(desk, Fixture::people());
    other.open();
    QVERIFY(other.locate({"Name"}, {"Eve"}));
    other.edit();
    other.field("City").setAsString("Hull");
    other.post();
    // Cat is the record in view on the first table, which is in Browse and so should take the
    // change.
    QVERIFY(other.locate({"Name"}, {"Cat"}));
    other.edit();
    other.field("City").setAsString("Ripon");
    other.post();
    // Gus sorts after Fay and before ann, below Cat, so Cat's row stays 2.
    other.insert();
    other.field("Name").setAsString("Gus");
    other.post();

    // Within a second the grid shows the other desk's rows, and the record in view its change.
    QTRY_COMPARE_WITH_TIMEOUT(grid.data(grid.index(4, 1)).toString(), "Hull", 1000);
    QTRY_COMPARE_WITH_TIMEOUT(shown->field("City").asString(), "Ripon", 1000);
    QTRY_COMPARE_WITH_TIMEOUT(grid.rowCount(), 8, 1000);
    QCOMPARE(shown->field("Name").asString(), "Cat");
    QCOMPARE(moved.count(), 0);
    QCOMPARE(grid.currentRow(), 2);

    // A record in edit keeps what is typed.
    shown->edit();
    shown->field("City").setAsString("Typed");
    QVERIFY(other.locate({"Name"}, {"Ann"}));
    other.deleteRecord();
    // Eight rows less Ann. Waiting for the count to drop proves that the other desk's change came
    // in before the typed value is checked.
    QTRY_COMPARE_WITH_TIMEOUT(grid.rowCount(), 7, 1000);
    QCOMPARE(shown->state(), Table::State::Edit);
    QCOMPARE(shown->field("City").asString(), "Typed");
}

void TstServerDatabase::lockNamesItsHolderAndDiesWithItsConnection() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    // The second option is the name this terminal goes by: it shows in the lock message, and the
    // server knows the connection by it.
    auto holderDb = std::make_unique<Database>(
        fx.location, Database::Options{QString(), QStringLiteral("Front Desk")}, fx.clock);
    Table holder(*holderDb, Fixture::people());
    holder.open();
    QCOMPARE(editError(holder), 0);
    QString message;
    QCOMPARE(editError(*t, &message), int(EngineError::RecordLocked));
    QCOMPARE(message, "Record locked by another user. User: Front Desk.");
    // The holder's network goes: the server ends its connection, and the lock with it.
    QVERIFY(m_server->run(fx.location.section('/', -1),
                          "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                          "application_name = 'Front Desk'"));
    // Tried repeatedly because the server ends the connection a moment after it is asked to.
    QTRY_COMPARE_WITH_TIMEOUT(editError(*t), 0, 2000);
    QCOMPARE(t->state(), Table::State::Edit);
}

void TstServerDatabase::serverRestartIsSurvived() {
    Fixture fx;
    TELVORAN_REQUIRE_DATABASE(fx);
    auto t = fx.standardPeople();
    QSignalSpy lost(fx.db.get(), &Database::connectionLost);
    QSignalSpy back(fx.db.get(), &Database::reconnected);
    t->first();
    t->edit();
    t->field("City").setAsString("Whitby");

    QString error;
    QVERIFY2(m_server->restart(&error), qPrintable(error));
    // The post fails, the typed change stays in the record, and the loss is told once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            t->post();
            QFAIL("posted to a server that went away");
        } catch (const EngineError &e) {
            QCOMPARE(e.code(), int(EngineError::ConnectionLost));
        }
        QCOMPARE(t->state(), Table::State::Edit);
        QCOMPARE(t->field("City").asString(), "Whitby");
    }
    // wait() counts only signals sent after it starts, so the loss must be told from the event
    // loop, not from inside the failing posts.
    QVERIFY(lost.wait(1000));
    QVERIFY(lost.first().first().toString().contains("does not answer"));
    // The connection is made again by itself, at most once a second.
    fx.clock.advance(Database::ReconnectMs);
    QTRY_VERIFY_WITH_TIMEOUT(fx.db->isConnected(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, 1000);
    // The same edit goes through now, without being typed again.
    t->post();
    // Three failed posts and still one notice.
    QCOMPARE(lost.count(), 1);
    Database again(fx.location, fx.clock);
    Table check(again, Fixture::people());
    check.open();
    // Opening leaves the cursor on the first record, Ann, the one edited.
    QCOMPARE(check.field("City").asString(), "Whitby");
    // Its lock was taken again: another terminal still cannot edit while it edits.
    t->edit();
    QCOMPARE(editError(check), int(EngineError::RecordLocked));
}

QTEST_GUILESS_MAIN(TstServerDatabase)
#include "tst_serverdatabase.moc"
