// A terminal's start with its database on a PostgreSQL server: the tables are the server's,
// the filter presets and lookup lists stay in a directory of the terminal's own, and the
// password comes from the password file or the sealed setting.
#include "common/ManualClock.h"
#include "config/AliasFile.h"
#include "config/PinSealer.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "prospects/TDMData.h"
#include "shell/TerminalNetworkConfig.h"
#include "shell/TerminalServices.h"
#include "support/PostgresServer.h"
#include "support/ScriptedPrompts.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

// One test function, run once for each data row against a database created for that row.
class TstTerminalServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void serverDatabase_data();
    void serverDatabase();

private:
    // Set in initTestCase(), before the first row runs, and used by each row to create its
    // database.
    PostgresServer *m_server = nullptr;
};

void TstTerminalServices::initTestCase() {
    TELVORAN_SHARED_SERVER(m_server);
}

void TstTerminalServices::serverDatabase_data() {
    QTest::addColumn<bool>("localAlias");
    QTest::addColumn<bool>("sealedPassword");
    // The two rows vary both things together: where the local files go and where the password
    // comes from.
    QTest::newRow("local alias, password file") << true << false;
    QTest::newRow("base directory, sealed password") << false << true;
}

void TstTerminalServices::serverDatabase() {
    QFETCH(bool, localAlias);
    QFETCH(bool, sealedPassword);
    QTemporaryDir dir;
    const ProfilePaths profile = ProfilePaths::inDirectory(dir.filePath("config"));
    const QString base = dir.filePath("base");
    const QString local = dir.filePath("local");
    const QString address = m_server->createDatabase();
    QList<AliasFile::Alias> aliases{{QString::fromLatin1(AliasFile::Parlumen), base},
                                    {QString::fromLatin1(AliasFile::ParlumenData), address}};
    // Without this alias the terminal falls back to the base directory, as the last comparison
    // expects.
    if (localAlias)
        aliases.append({QString::fromLatin1(AliasFile::ParlumenLocal), local});
    QDir().mkpath(profile.directory);
    QVERIFY(AliasFile(profile.aliasFile).provision(aliases));
    {
        const PinSealer sealer(profile.sealKeyFile, PinSealer::systemMachineId());
        const SettingsStore store(profile.settingsFile, &sealer);
        // Bound only to find a free port. The block ends before the terminal starts, which gives
        // the port up for the terminal to use.
        QUdpSocket free;
        QVERIFY(free.bind(QHostAddress::LocalHost, 0));
        store.writeText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey,
                        TerminalNetworkConfig::NetworkTarget, TerminalNetworkConfig::DefaultTarget);
        store.writeText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey,
                        TerminalNetworkConfig::NetworkPort, QString::number(free.localPort()));
        if (sealedPassword)
            store.writePin(TopKey::Quillmere, SettingsNames::DatabaseKey,
                           SettingsNames::DatabasePassword, m_server->password());
    }
    const QByteArray kept = qgetenv("PGPASSFILE");
    // With no readable password file, the sealed setting has to supply the password, so this row
    // cannot pass by way of the file.
    if (sealedPassword)
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
    ManualClock clock;
    ScriptedPrompts prompts;
    // Results are copied out because the services are gone when the block ends, and the checks
    // come after it.
    bool opened = false;
    QString dataDirectory;
    bool hasData = false;
    {
        TerminalServices services({.profile = profile,
                                   .guardDirectory = profile.directory,
                                   .title = QStringLiteral("tst"),
                                   .clock = clock});
        opened = services.open(prompts);
        dataDirectory = services.dataDirectory();
        hasData = services.data() != nullptr;
        if (hasData) {
            // The tables were made on the server.
            services.data()->openTables();
            // Seven records show that the table is filled, not merely present.
            QCOMPARE(services.data()->TblTime().recordCount(), 7);
        }
    }
    // Put back ahead of the checks below, since a failing check returns at once and would leave
    // the changed variable to whatever runs next.
    qputenv("PGPASSFILE", kept);
    QVERIFY(opened);
    // A start without trouble asks and reports nothing. On failure the first prompt's text becomes
    // the message; value(0) also copes with an empty list.
    QVERIFY2(prompts.shown().isEmpty(), qPrintable(prompts.shown().value(0).text));
    QVERIFY(hasData);
    QCOMPARE(dataDirectory, localAlias ? local : base);
}

QTEST_GUILESS_MAIN(TstTerminalServices)
#include "tst_terminalservices.moc"
