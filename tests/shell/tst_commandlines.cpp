// The four programs' command lines, run as a user would: --help and --version answer and end,
// a mistyped option or argument ends with exit code 2 and the usage on standard error, and none
// of them touches the profile, the home folder or the working folder on the way (the desk not
// even the window system: there is no display here).

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestCommandLines : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString home() const { return m_dir.filePath("home"); }
    QString work() const { return m_dir.filePath("work"); }

    Run run(const QString &program, const QStringList &arguments) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home());
        environment.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
        for (const char *name :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work());
        process.start(program, arguments);
        Run result;
        if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Everything under the home, working and runtime folders.
    QStringList leftBehind() const {
        QStringList found;
        for (const QString &root : {home(), work(), m_dir.filePath("runtime")}) {
            QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                found << it.next();
        }
        return found;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        for (const QString &path : {home(), work(), m_dir.filePath("runtime")})
            QVERIFY(QDir().mkpath(path));
    }

    void answersAndEndsWithoutASideEffect_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("onStdout"); // on standard output, or on standard error for 2
        const QStringList programs{TELVORAN, ATTENDANT, PROVISION, DBCOPY};
        for (const QString &program : programs) {
            const QString name = QFileInfo(program).fileName();
            const QByteArray row = name.toUtf8();
            QTest::newRow(row + " --help")
                << program << QStringList{"--help"} << 0 << "Usage: " + name + " [options]";
            QTest::newRow(row + " -h") << program << QStringList{"-h"} << 0 << "--version";
            QTest::newRow(row + " --version")
                << program << QStringList{"--version"} << 0 << name + " " TELVORAN_VERSION "\n";
            QTest::newRow(row + " --version --verbose")
                << program << QStringList{"--version", "--verbose"} << 0 << "spandsp ";
            QTest::newRow(row + " unknown option")
                << program << QStringList{"--frobnicate"} << 2 << "Unknown option 'frobnicate'";
            QTest::newRow(row + " unknown option after help")
                << program << QStringList{"--nonsense", "--help"} << 2 << "Usage: " + name;
        }
        QTest::newRow("attendant argument")
            << QString(ATTENDANT) << QStringList{"extra"} << 2 << "unexpected argument \"extra\"";
        QTest::newRow("provision two folders")
            << QString(PROVISION) << QStringList{"a", "b"} << 2 << "unexpected argument \"b\"";
        QTest::newRow("provision database without address")
            << QString(PROVISION) << QStringList{"--database"} << 2 << "Missing value after";
        QTest::newRow("provision database not postgresql")
            << QString(PROVISION) << QStringList{"--database", "/tmp/x"} << 2
            << "is not a postgresql:// database address";
        QTest::newRow("dbcopy one argument")
            << QString(DBCOPY) << QStringList{"from"} << 2 << "missing argument";
        QTest::newRow("desk two addresses") << QString(TELVORAN) << QStringList{"tel:1", "tel:2"}
                                            << 2 << "unexpected argument \"tel:2\"";
        QTest::newRow("desk address without number")
            << QString(TELVORAN) << QStringList{"sip:alice@pbx.example"} << 2
            << "\"sip:alice@pbx.example\" holds no telephone number";
    }
    void answersAndEndsWithoutASideEffect() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, onStdout);
        const Run r = run(program, arguments);
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode == 0) {
            QVERIFY2(r.out.contains(onStdout), qPrintable(r.out));
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        } else {
            QVERIFY2(r.err.contains(onStdout), qPrintable(r.err));
            QVERIFY2(r.err.contains("Usage: "), qPrintable(r.err));
            QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        }
        // "--help" once made a profile in a folder of that name.
        QCOMPARE(leftBehind(), QStringList());
    }

    // The prompts and help come from the build tree's share/telvoran, as an installed copy's
    // come from <prefix>/share/telvoran: no folder needs naming.
    void provisionFindsTheDeliveredDataByItself() {
        const Run r = run(PROVISION, {});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("created file " + home() + "/Telvoran/MsgOut/"), qPrintable(r.out));
        QVERIFY(QFileInfo::exists(home() + "/Telvoran/Help/Telvoran.hlp"));
        QVERIFY(QFileInfo::exists(home() + "/.config/Telvoran/registry.reg"));
        QVERIFY(QDir(home()).removeRecursively() && QDir().mkpath(home()));
    }

    // A folder that holds no delivered data makes no profile either.
    void provisionRefusesAFolderWithoutData() {
        const Run r = run(PROVISION, {m_dir.filePath("nothing-here")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("holds no delivered data"), qPrintable(r.err));
        QCOMPARE(leftBehind(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCommandLines)
#include "tst_commandlines.moc"
