// A profile backed up while its main terminal takes calls on the simulated line, and restored:
// every file and every database row comes back equal; a damaged archive is refused by the check
// and by the restore, with the damaged member named; a profile in use is not restored over.

#include "../shell/TerminalProcess.h"
#include "common/ManualClock.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "shell/SingleInstanceGuard.h"
#include "support/PostgresServer.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>

using namespace terminals;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Every file and directory under `root` (but the named ones), each with its SHA-256.
QMap<QString, QByteArray> treeOf(const QString &root, const QStringList &without = {}) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (without.contains(it.fileName()))
            continue;
        if (it.fileInfo().isDir()) {
            tree.insert(relative, "dir");
            continue;
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            tree.insert(
                relative,
                QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return tree;
}

// Every row of every table, in the tables' order, as text.
QStringList rowsOf(const QString &databaseFile) {
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "rows");
        db.setDatabaseName(databaseFile);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (!db.open())
            return {"cannot open " + databaseFile};
        QSqlQuery check("PRAGMA integrity_check", db);
        rows << (check.next() ? "integrity " + check.value(0).toString() : "no integrity check");
        QSqlQuery tables("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", db);
        QStringList names;
        while (tables.next())
            names << tables.value(0).toString();
        for (const QString &table : names) {
            QSqlQuery all("SELECT * FROM \"" + table + "\" ORDER BY rowid", db);
            while (all.next()) {
                QStringList values{table};
                for (int i = 0; i < all.record().count(); ++i)
                    values << all.value(i).toString();
                rows << values.join(u'|');
            }
        }
    }
    QSqlDatabase::removeDatabase("rows");
    return rows;
}

// Every row of every table of a server database, in the tables' order, as text.
QStringList serverRowsOf(const PostgresServer &server, const QString &address) {
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "server-rows");
        db.setHostName("127.0.0.1");
        db.setPort(server.port());
        db.setUserName(server.user());
        db.setPassword(server.password());
        db.setDatabaseName(address.section(u'/', -1));
        if (!db.open())
            return {"cannot open " + address + ": " + db.lastError().text()};
        QSqlQuery tables("SELECT tablename FROM pg_tables WHERE schemaname = 'public' "
                         "ORDER BY tablename",
                         db);
        QStringList names;
        while (tables.next())
            names << tables.value(0).toString();
        for (const QString &table : names) {
            QSqlQuery all("SELECT * FROM \"" + table + "\" ORDER BY 1", db);
            while (all.next()) {
                QStringList values{table};
                for (int i = 0; i < all.record().count(); ++i)
                    values << all.value(i).toString();
                rows << values.join(u'|');
            }
        }
    }
    QSqlDatabase::removeDatabase("server-rows");
    return rows;
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Listener> m_listener;
    QStringList m_duringCalls; // the archives taken while calls ran
    QString m_stopped;         // and one of the stopped profile

    QString home(const QString &name) const { return m_dir.filePath(name); }

    Run run(const QString &program, const QStringList &arguments, const QString &user) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home(user));
        environment.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        Run r;
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return r;
        r.exitCode = process.exitCode();
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }
    Run backup(const QString &user, const QStringList &arguments) const {
        return run(BACKUP, QStringList{"--profile", home(user) + "/config"} + arguments, user);
    }
    Run restore(const QString &user, const QString &archive) const {
        return run(RESTORE, {"--profile", home(user) + "/config", archive}, user);
    }
    // The profile's three parts: settings, base directory with its database.
    QMap<QString, QByteArray> profileOf(const QString &user) const {
        QMap<QString, QByteArray> all;
        const QStringList transient{"Prospects.sqlite", "Prospects.sqlite-wal",
                                    "Prospects.sqlite-shm"};
        for (const char *part : {"config", "Telvoran"}) {
            const auto tree = treeOf(home(user) + "/" + part, transient);
            for (auto it = tree.cbegin(); it != tree.cend(); ++it)
                all.insert(QString(part) + "/" + it.key(), it.value());
        }
        return all;
    }
    QString database(const QString &user) const {
        return home(user) + "/Telvoran/Data/Prospects.sqlite";
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(m_dir.filePath("runtime")));
        QFile::setPermissions(m_dir.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_listener = std::make_unique<Listener>();
    }

    // The main terminal answers two callers, one of whom leaves a message, while archives are
    // taken one after the other; then one more of the stopped profile.
    void backupWhileCallsRun() {
        {
            Terminal main("main", home("office"), m_listener->port(), true);
            QVERIFY2(main.waitForLine("ready lines=2", StartMs),
                     qPrintable(main.lines().join('\n')));
            QVERIFY(main.command("ring 1 01614960000"));
            QVERIFY(main.command("ring 2 01614960001"));
            QVERIFY(!main.waitFor(QRegularExpression("^shown 1 Playing"), 20000).isEmpty());
            QVERIFY(main.ask("phone 1", "phone 1 ").startsWith("phone 1 Connected"));
            QVERIFY(main.command("key 1 3"));
            // Archives while both calls run: the prompts playing, the caller on line 1 leaving a
            // message ('*' once the option's prompt has let it), the call logs growing.
            for (int i = 0; i < 8; ++i) {
                const QString archive = m_dir.filePath(QString("during-%1.tar.zst").arg(i));
                const Run r = backup("office", {archive});
                QVERIFY2(r.exitCode == 0, qPrintable(r.err));
                QVERIFY2(r.out.contains(" members, "), qPrintable(r.out));
                m_duringCalls << archive;
                if (main.count("shown 1 Recording Msg") == 0)
                    QVERIFY(main.command("key 1 *"));
                QTest::qWait(400);
            }
            QVERIFY2(main.count("shown 1 Recording Msg") == 1, qPrintable(main.lines().join('\n')));
            // The message is saved, and then the line hangs up by itself.
            QVERIFY(!main.waitFor(QRegularExpression("^shown 1 Saving Msg "), 15000).isEmpty());
            QVERIFY(main.command("hangup 1"));
            QVERIFY(main.command("hangup 2"));
            QVERIFY(main.waitForLine("shown 1 Auto Answer Mode", 15000));
        }
        QVERIFY(QFileInfo::exists(database("office")));
        m_stopped = m_dir.filePath("stopped.tar.zst");
        const Run r = backup("office", {m_stopped});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(!r.out.contains("left for the next backup"), qPrintable(r.out));
        const Run verified = backup("office", {"--verify", m_stopped});
        QVERIFY2(verified.exitCode == 0, qPrintable(verified.err));
        QVERIFY(verified.out.contains(": sound, "));
    }

    // Restored into another user's home: every file and every row as it was; the aliases point
    // into the new home.
    void restoreGivesEverythingBack() {
        const Run r = restore("copy", m_stopped);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
        QCOMPARE(profileOf("copy").keys(), profileOf("office").keys());
        auto restored = profileOf("copy");
        auto original = profileOf("office");
        restored.remove("config/aliases.ini");
        original.remove("config/aliases.ini");
        QCOMPARE(restored, original);
        const QStringList rows = rowsOf(database("copy"));
        QCOMPARE(rows.first(), QString("integrity ok"));
        QVERIFY(rows.size() > 25);
        QCOMPARE(rows, rowsOf(database("office")));
        QFile aliases(home("copy") + "/config/aliases.ini");
        QVERIFY(aliases.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(aliases.readAll());
        QVERIFY2(text.contains("PATH=" + home("copy") + "/Telvoran"), qPrintable(text));
        QVERIFY(!text.contains(home("office")));
        // What the restore replaced was kept aside only until it succeeded.
        const Run again = restore("copy", m_stopped);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(
            QDir(home("copy")).entryList({"*before-restore*"}, QDir::AllEntries | QDir::Hidden),
            QStringList());
        QCOMPARE(
            QDir(home("copy") + "/config/..").entryList({"*before-restore*"}, QDir::AllEntries),
            QStringList());
        QCOMPARE(profileOf("copy").keys(), profileOf("office").keys());
    }

    // The archives taken while the calls ran are whole: each database sound, and each message
    // either whole (its wave header counts every byte that follows) or left for the next
    // backup, never torn.
    void anArchiveTakenDuringCallsIsWhole() {
        for (qsizetype i = 0; i < m_duringCalls.size(); ++i) {
            const QString user = QString("during-%1").arg(i);
            const Run r = restore(user, m_duringCalls.at(i));
            QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
            const QStringList rows = rowsOf(database(user));
            QCOMPARE(rows.first(), QString("integrity ok"));
            QVERIFY(rows.size() > 25);
            QVERIFY(QFileInfo::exists(home(user) + "/Telvoran/MsgOut/Greeting.wav"));
            QVERIFY(QFileInfo::exists(home(user) + "/config/registry.reg"));
            QDirIterator messages(home(user) + "/Telvoran/MsgIn", {"*.wav"}, QDir::Files);
            while (messages.hasNext()) {
                QFile wave(messages.next());
                QVERIFY(wave.open(QIODevice::ReadOnly));
                const QByteArray bytes = wave.readAll();
                QVERIFY2(bytes.size() >= 44 && bytes.startsWith("RIFF"),
                         qPrintable(wave.fileName()));
                const quint32 riff = qFromLittleEndian<quint32>(bytes.constData() + 4);
                QCOMPARE(qint64(riff) + 8, qint64(bytes.size()));
            }
        }
    }

    // A damaged archive: refused by the check and by the restore, naming the member; the
    // profile it would have replaced is left as it was.
    void aDamagedArchiveIsRefused_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("truncated") << "truncate";
        QTest::newRow("a byte altered") << "alter";
        QTest::newRow("the manifest cut off") << "no-manifest";
    }
    void aDamagedArchiveIsRefused() {
        QFETCH(QString, damage);
        QFile source(m_stopped);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        if (damage == "truncate")
            bytes.truncate(bytes.size() * 6 / 10);
        else if (damage == "alter")
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
        else
            bytes.truncate(bytes.size() - 200);
        const QString damaged = m_dir.filePath("damaged-" + damage + ".tar.zst");
        QFile out(damaged);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        const Run verified = backup("office", {"--verify", damaged});
        QCOMPARE(verified.exitCode, 1);
        QVERIFY2(verified.err.contains(QRegularExpression("member (base|config|MANIFEST)")),
                 qPrintable(verified.err));
        const auto before = profileOf("copy");
        const Run r = restore("copy", damaged);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("is refused") && r.err.contains("member "), qPrintable(r.err));
        QCOMPARE(profileOf("copy"), before);
    }

    // An archive whose manifest is sound but a member of which would land outside the profile
    // (a crafted one): nothing is written outside, and the profile that was moved aside comes
    // back as it was.
    void aMemberOutsideTheProfileUndoesTheRestore() {
        const QString craft = m_dir.filePath("craft");
        QVERIFY(QDir().mkpath(craft + "/config") && QDir().mkpath(craft + "/base"));
        QFile settings(craft + "/config/registry.reg");
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("Windows Registry Editor Version 5.00\r\n");
        settings.close();
        QFile evil(craft + "/evil.txt");
        QVERIFY(evil.open(QIODevice::WriteOnly));
        evil.write("outside");
        evil.close();
        const QString archive = m_dir.filePath("crafted.tar.zst");
        // tar and a manifest that lists every member with its checksum, as a backup's does.
        const QString script = QString(R"(
import hashlib, io, os, sys, tarfile
craft, home, out = sys.argv[1:4]
members = [("config", None), ("config/registry.reg", craft + "/config/registry.reg"),
           ("base", None), ("base/../../evil.txt", craft + "/evil.txt")]
lines = ["Telvoran backup 1", "created 2027-01-01T00:00:00Z", "home " + home,
         "root base " + home + "/Telvoran", "root config " + home + "/config"]
with tarfile.open(out, "w", format=tarfile.PAX_FORMAT) as tar:
    for name, path in members:
        info = tarfile.TarInfo(name)
        if path is None:
            info.type = tarfile.DIRTYPE; info.mode = 0o755
            tar.addfile(info); lines.append("dir " + name)
        else:
            data = open(path, "rb").read()
            info.size = len(data); info.mode = 0o644
            tar.addfile(info, io.BytesIO(data))
            lines.append("file %s %d %s" % (hashlib.sha256(data).hexdigest(), len(data), name))
    manifest = ("\n".join(lines) + "\n").encode()
    info = tarfile.TarInfo("MANIFEST"); info.size = len(manifest)
    tar.addfile(info, io.BytesIO(manifest))
)");
        QCOMPARE(
            QProcess::execute("python3", {"-c", script, craft, home("copy"), archive + ".tar"}), 0);
        QCOMPARE(QProcess::execute("zstd", {"-q", "-f", archive + ".tar", "-o", archive}), 0);
        QCOMPARE(backup("copy", {"--verify", archive}).exitCode, 0);

        const auto before = profileOf("copy");
        const Run r = restore("copy", archive);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("member base/../../evil.txt has no place in a profile"),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("evil.txt")));
        QCOMPARE(profileOf("copy"), before);
        QCOMPARE(QDir(home("copy")).entryList({"*before-restore*"}, QDir::AllEntries),
                 QStringList());
    }

    // A desk or attendant running on the profile: no restore over it.
    void aProfileInUseIsNotRestored() {
        SingleInstanceGuard running(m_dir.filePath("runtime"), "Telvoran",
                                    home("copy") + "/config");
        QVERIFY(running.acquire());
        const auto before = profileOf("copy");
        const Run r = restore("copy", m_stopped);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("is in use"), qPrintable(r.err));
        QCOMPARE(profileOf("copy"), before);
    }

    // An office database on a server goes into the archive through pg_dump and comes back
    // through pg_restore, row for row, over what was changed since.
    void aServerDatabaseComesBackThroughPgDump() {
        PostgresServer *server = nullptr;
        TELVORAN_SHARED_SERVER(server);
        QString error;
        const QString address = server->createDatabase(&error);
        QVERIFY2(!address.isEmpty(), qPrintable(error));
        {
            ManualClock clock;
            Database db(address, clock);
            QVERIFY(ProspectsSchema::provision(db));
            ProspectsSchema::addSampleProspects(db, 12, 5, 3);
        }
        const QStringList before = serverRowsOf(*server, address);
        QVERIFY2(before.size() > 12, qPrintable(before.join('\n')));

        const QString config = home("server") + "/config";
        QVERIFY(QDir().mkpath(config));
        QVERIFY(QDir().mkpath(home("server") + "/Telvoran/MsgIn"));
        QFile aliases(config + "/aliases.ini");
        QVERIFY(aliases.open(QIODevice::WriteOnly));
        aliases.write(("[Parlumen]\nPATH=" + home("server") +
                       "/Telvoran\n[ParlumenData]\nPATH=" + address + "\n")
                          .toUtf8());
        aliases.close();
        const QString archive = m_dir.filePath("server.tar.zst");
        const Run made = backup("server", {archive});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QVERIFY(QProcess::execute("sh", {"-c", "zstd -dc '" + archive +
                                                   "' | tar -t | grep -qx database.pgdump"}) == 0);

        QVERIFY2(server->run(address.section(u'/', -1), "DELETE FROM contact", &error),
                 qPrintable(error));
        QVERIFY(serverRowsOf(*server, address) != before);
        const Run restored = restore("server", archive);
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
        QVERIFY(restored.out.contains("database restored to " + address));
        QCOMPARE(serverRowsOf(*server, address), before);
    }

    // Nightly backups into a directory keep the newest few.
    void aDirectoryKeepsTheNewestArchives() {
        const QString directory = m_dir.filePath("nightly");
        QVERIFY(QDir().mkpath(directory));
        for (const char *old :
             {"telvoran-20260101-023000.tar.zst", "telvoran-20260102-023000.tar.zst"}) {
            QFile f(directory + "/" + old);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const Run r = backup("office", {"--keep", "2", directory});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList left =
            QDir(directory).entryList({"telvoran-*.tar.zst"}, QDir::Files, QDir::Name);
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.first(), QString("telvoran-20260102-023000.tar.zst"));
        QCOMPARE(backup("office", {"--verify", directory + "/" + left.last()}).exitCode, 0);
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
