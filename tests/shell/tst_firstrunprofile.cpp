#include "common/FileModes.h"
#include "common/ManualClock.h"
#include "common/UserPrompts.h"
#include "config/AliasFile.h"
#include "config/LineSettings.h"
#include "config/SettingsStore.h"
#include "config/TapiDefaultsValues.h"
#include "config/TerminalSettings.h"
#include "prospects/Database.h"
#include "prospects/TDMData.h"
#include "shell/FirstRunProfile.h"
#include "support/ScriptedPrompts.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {
// One digest over the path and content of each file, so that an added, removed, renamed or altered
// file gives another result. Empty folders and file times do not enter into it.
QByteArray treeDigest(const QString &root) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList files;
    // Hidden is needed because the profile lies under .config, which the iterator would otherwise
    // pass over.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order, and the digest depends on it.
    files.sort();
    for (const QString &path : files) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        hash.addData(path.toUtf8());
        hash.addData(f.readAll());
    }
    return hash.result();
}
} // namespace

class TestFirstRunProfile : public QObject {
    Q_OBJECT
private slots:
    // With the usual umask 022 nothing of the office's data is left for other local users.
    void firstRunModes_data() {
        QTest::addColumn<bool>("sharedGroup");
        QTest::addColumn<int>("directoryMode");
        QTest::addColumn<int>("fileMode");
        QTest::newRow("private") << false << 0700 << 0600;
        QTest::newRow("shared with the office group") << true << 0770 << 0660;
    }
    void firstRunModes() {
        QFETCH(bool, sharedGroup);
        QFETCH(int, directoryMode);
        QFETCH(int, fileMode);
        umask(022);
        FileModes::apply(sharedGroup);
        QTemporaryDir home;
        const ProfilePaths paths = ProfilePaths::inDirectory(home.filePath(".config/Telvoran"));
        FirstRunProfile profile(paths, home.path(), QStringLiteral(TELVORAN_SOURCE_DIR "/data"));
        QVERIFY(!profile.provision().isEmpty());
        int files = 0;
        QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            QCOMPARE(lstat(QFile::encodeName(path).constData(), &st), 0);
            const int mode = int(st.st_mode & 0777);
            // The settings and the seal key stay in a folder of the user's own.
            const bool own = path.contains("/.config/");
            const QString shown = QString("%1 is %2").arg(path).arg(mode, 0, 8);
            if (own && !S_ISDIR(st.st_mode))
                QVERIFY2((mode & 0607) == 0600, qPrintable(shown));
            else
                QVERIFY2(mode == (S_ISDIR(st.st_mode) ? (own ? 0700 : directoryMode) : fileMode),
                         qPrintable(shown));
            files += S_ISREG(st.st_mode) ? 1 : 0;
        }
        QVERIFY(files > 10); // prompts, help, lists, the database, the settings
        FileModes::apply(false);
    }

    void newUserGetsAWorkingProfile() {
        QTemporaryDir home;
        const ProfilePaths paths = ProfilePaths::inDirectory(home.filePath(".config/Telvoran"));
        FirstRunProfile profile(paths, home.path(), QStringLiteral(TELVORAN_SOURCE_DIR "/data"));
        QVERIFY(!profile.provision().isEmpty());

        ScriptedPrompts prompts;
        const AliasFile aliases(paths.aliasFile);
        const QString base = aliases.aliasDirectory("Parlumen", prompts);
        QCOMPARE(base, profile.baseDirectory());
        QCOMPARE(aliases.aliasDirectory("ParlumenData", prompts), profile.databaseDirectory());
        QVERIFY(prompts.shown().isEmpty());
        for (const char *sub : {"MsgOut/Greeting.wav", "MsgOut/Option9.wav", "Help/Telvoran.hlp",
                                "MsgIn", "RecCall", "Faxes", "Data/Filter.txt", "Data/Sales.txt"})
            QVERIFY2(QFileInfo::exists(base + "/" + sub), sub);

        const SettingsStore store(paths.settingsFile);
        QCOMPARE(TerminalSettings::readLines(store), 2);
        // A new profile's lines find callers however their numbers are written.
        QCOMPARE(TerminalSettings::load(store, base).callerIdAlgorithm,
                 TerminalSettings::InternationalLookup);
        for (int line = 1; line <= 2; ++line) {
            QVERIFY(LineSettings::load(store, line).autoAnswer);
            QCOMPARE(store.readText(TopKey::SoftwareQuillmere, "TAPI",
                                    QString("Line%1Device").arg(line)),
                     QString("Simulated Telephone"));
            // The all-lines template holds the lines' own values: copied on, it changes none.
            using V = TapiDefaultsValues;
            QCOMPARE(V::loadMainTerminal(store, V::Mode::AllLines, 0, 2).line,
                     V::loadMainTerminal(store, V::Mode::OneLine, line, 2).line);
        }

        ManualClock clock;
        Database db(profile.databaseDirectory(), clock);
        TDMData data(db, prompts);
        data.openTables();
        QCOMPARE(data.TblTime().recordCount(), 7);
        QVERIFY(data.TblData().recordCount() > 0);
        QVERIFY(data.TblContact().recordCount() > 0);
    }

    // The attendant's service and a desk's first start from the menu: a main terminal's
    // settings, and an empty database with its office hours, for real records.
    void aMainTerminalWithAnEmptyDatabase() {
        QTemporaryDir home;
        const ProfilePaths paths = ProfilePaths::inDirectory(home.filePath(".config/Telvoran"));
        FirstRunProfile profile(paths, home.path(), QStringLiteral(TELVORAN_SOURCE_DIR "/data"));
        profile.setMainTerminal(true);
        profile.setSampleProspects(false);
        QVERIFY(!profile.provision().isEmpty());
        const SettingsStore store(paths.settingsFile);
        QCOMPARE(store.readText(TopKey::SoftwareQuillmere, "TAPI", "Server"), QString("True"));

        ScriptedPrompts prompts;
        ManualClock clock;
        Database db(profile.databaseDirectory(), clock);
        TDMData data(db, prompts);
        data.openTables();
        QCOMPARE(data.TblTime().recordCount(), 7);
        QCOMPARE(data.TblData().recordCount(), 0);
        QCOMPARE(data.TblContact().recordCount(), 0);
    }

    void existingProfileIsNeverChanged() {
        QTemporaryDir home;
        const ProfilePaths paths = ProfilePaths::inDirectory(home.filePath(".config/Telvoran"));
        // Opening a file for writing does not make its folder.
        QDir().mkpath(paths.directory);
        QFile settings(paths.settingsFile);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // Five lines, where a new profile has two, so a settings file written afresh would be
        // noticed.
        settings.write(
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Quillmere Solutions\\TAPI]\r\n\"Lines\"=\"5\"\r\n");
        settings.close();
        FirstRunProfile profile(paths, home.path(), QStringLiteral(TELVORAN_SOURCE_DIR "/data"));
        const QByteArray before = [&] {
            QFile f(paths.settingsFile);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        profile.provision();
        QFile after(paths.settingsFile);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);

        // A second run finds everything in place and touches nothing.
        const QByteArray tree = treeDigest(home.path());
        // The tree was recorded after the first call, which may still add what this home lacks
        // beside the settings file.
        QVERIFY(profile.provision().isEmpty());
        QCOMPARE(treeDigest(home.path()), tree);
    }
};

QTEST_GUILESS_MAIN(TestFirstRunProfile)
#include "tst_firstrunprofile.moc"
