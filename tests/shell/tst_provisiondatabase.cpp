// telvoran-provision --database: the shared database's tables made on an empty server
// database, and an existing one left alone; --join: a workstation joins the office.
#include "config/PinSealer.h"
#include "config/ProfilePaths.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "shell/JoinCode.h"
#include "shell/TerminalNetworkConfig.h"
#include "support/PostgresServer.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// The code stays -1 unless the process finishes in time, so a run that never started or hung
// matches none of the exit codes the tests expect.
struct Run {
    int code = -1;
    QString out;
};

Run provision(const QString &address) {
    QProcess p;
    // Both output streams land in one text, so the checks on messages, and on the password not
    // being printed, cover stderr as well.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(PROVISION), {QStringLiteral("--database"), address});
    if (!p.waitForFinished(30'000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

} // namespace

class TstProvisionDatabase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void emptyDatabaseGetsTheTablesOnce();
    void refusedAddresses_data();
    void refusedAddresses();
    void joinStoresTheOfficeOfTheCode();
    void otherSchemasAreRefused_data();
    void otherSchemasAreRefused();

private:
    qint64 count(const QString &address, const QString &sql);
    // Set in initTestCase, which Qt Test runs before the tests; count() dereferences it without a
    // check.
    PostgresServer *m_server = nullptr;
};

void TstProvisionDatabase::initTestCase() {
    TELVORAN_SHARED_SERVER(m_server);
}

// Gives the first column of the first row, or -1 when the connection or the query fails, so an
// expected 0 also proves that the database could be read.
qint64 TstProvisionDatabase::count(const QString &address, const QString &sql) {
    const QString name = QUuid::createUuid().toString(QUuid::Id128);
    qint64 n = -1;
    {
        // The inner block destroys the query and the connection handle before removeDatabase,
        // which requires that nothing still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(m_server->port());
        db.setUserName(m_server->user());
        // The database name is whatever follows the last slash of the address.
        db.setDatabaseName(address.section(u'/', -1));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                n = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

void TstProvisionDatabase::emptyDatabaseGetsTheTablesOnce() {
    const QString address = m_server->createDatabase();
    const Run first = provision(address);
    QCOMPARE(first.code, 0);
    QVERIFY2(first.out.contains("created the prospects tables"), qPrintable(first.out));
    QCOMPARE(count(address, "SELECT COUNT(*) FROM office_time"), 7);
    QCOMPARE(count(address, "SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'company_TelNx'"),
             1);
    // One row is added and one removed between the runs: tables made afresh would lose 'Kept', and
    // refilled ones would bring office_time back from 6 rows to 7.
    QVERIFY(m_server->run(address.section(u'/', -1),
                          "INSERT INTO company (\"Company\") VALUES ('Kept')"));
    QVERIFY(
        m_server->run(address.section(u'/', -1), "DELETE FROM office_time WHERE \"Index\" = 1"));
    const Run again = provision(address);
    QCOMPARE(again.code, 0);
    QVERIFY2(again.out.contains("already set up: nothing changed"), qPrintable(again.out));
    QCOMPARE(count(address, "SELECT COUNT(*) FROM company"), 1);
    QCOMPARE(count(address, "SELECT COUNT(*) FROM office_time"), 6);
}

void TstProvisionDatabase::refusedAddresses_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("password in the address") << "userinfo" << 1 << "holds a password";
    QTest::newRow("password as an option") << "query" << 1 << "holds a password";
    QTest::newRow("a directory") << "directory" << 2 << "is not a postgresql:// database address";
}

void TstProvisionDatabase::refusedAddresses() {
    QFETCH(QString, form);
    QFETCH(int, code);
    QFETCH(QString, says);
    const QString address = m_server->createDatabase();
    QString given = QStringLiteral("/tmp");
    if (form == "userinfo")
        given = QString(address).replace("telvoran@", "telvoran:" + m_server->password() + u'@');
    else if (form == "query")
        given =
            address + (address.contains(u'?') ? u'&' : u'?') + "password=" + m_server->password();
    const Run r = provision(given);
    QCOMPARE(r.code, code);
    QVERIFY2(r.out.contains(says), qPrintable(r.out));
    QVERIFY(!r.out.contains(m_server->password()));
    QCOMPARE(count(address, "SELECT COUNT(*) FROM information_schema.tables WHERE table_name = "
                            "'company'"),
             0);
}

void TstProvisionDatabase::joinStoresTheOfficeOfTheCode() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const JoinCode code{QByteArray(JoinCode::KeySize, '\x5a'),
                        QHostAddress(QStringLiteral("10.77.0.255")), 41234};
    auto join = [&](const QString &text) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(PROVISION), {QStringLiteral("--join"), text});
        if (!p.waitForFinished(30'000))
            return Run{};
        return Run{p.exitCode(), QString::fromUtf8(p.readAll())};
    };
    const Run bad = join(QStringLiteral("ABCDE-FGHIJ"));
    QCOMPARE(bad.code, 2);
    QVERIFY2(bad.out.contains("not a join code"), qPrintable(bad.out));
    const Run good = join(code.text().toLower());
    QCOMPARE(good.code, 0);
    QVERIFY2(good.out.contains("joined the office at 10.77.0.255 port 41234"),
             qPrintable(good.out));
    const ProfilePaths profile = ProfilePaths::inDirectory(home.filePath("config/Telvoran"));
    const PinSealer sealer(profile.sealKeyFile, PinSealer::systemMachineId());
    const SettingsStore store(profile.settingsFile, &sealer);
    const TerminalNetworkSettings joined = TerminalNetworkConfig::load(store, {});
    QCOMPARE(joined.officeKey, code.key);
    QCOMPARE(joined.target, code.target);
    QCOMPARE(joined.port, code.port);
    QCOMPARE(
        store.readText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey, SettingsNames::Server),
        QStringLiteral("False"));
}

void TstProvisionDatabase::otherSchemasAreRefused_data() {
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("says");
    const QString foreign = "holds tables that are not a Telvoran office database";
    QTest::newRow("a company table of another program")
        << "CREATE TABLE company (id serial PRIMARY KEY, name text)" << foreign;
    QTest::newRow("another program's tables only")
        << "CREATE TABLE orders (id serial PRIMARY KEY, total numeric)" << foreign;
    QTest::newRow("set up by a newer Telvoran")
        << "CREATE TABLE telvoran_schema (version integer NOT NULL); "
           "INSERT INTO telvoran_schema VALUES (99)"
        << "set up by a newer Telvoran";
}

void TstProvisionDatabase::otherSchemasAreRefused() {
    QFETCH(QString, setUp);
    QFETCH(QString, says);
    const QString address = m_server->createDatabase();
    QVERIFY(m_server->run(address.section(u'/', -1), setUp));
    const qint64 before =
        count(address, "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = "
                       "'public'");
    const Run r = provision(address);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.contains(says), qPrintable(r.out));
    QVERIFY2(!r.out.contains("_rid"), qPrintable(r.out));
    // No write: not a table nor a column more than before.
    QCOMPARE(count(address, "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema "
                            "= 'public'"),
             before);
}

QTEST_GUILESS_MAIN(TstProvisionDatabase)
#include "tst_provisiondatabase.moc"
