/*
 * Checks the lookup of directories in an alias file, where a section is an alias and its PATH
 * entry the directory. A failed lookup gives an empty string and tells the user through the
 * prompts. It also checks that provisioning creates such a file once and leaves an existing one
 * alone.
 */
#include "common/UserPrompts.h"
#include "config/AliasFile.h"
#include "support/ScriptedPrompts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestAliasFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The counter gives each call a file name of its own, since the directory is shared by the
    // whole run. The file is closed when f goes out of scope, before the caller reads the path.
    QString write(const QByteArray &content) {
        const QString path = m_dir.filePath(QString("aliases%1.ini").arg(m_count++));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        return path;
    }
    int m_count = 0;

private slots:
    void aliasDirectory_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("directory");
        // One alias name is the beginning of the other, so a lookup that matched prefixes could
        // return the wrong directory.
        const QByteArray both = "[Parlumen]\nPATH=/home/u/Telvoran\n\n"
                                "[ParlumenData]\nPATH=/home/u/Telvoran/Data\nTYPE=SQLITE\n";
        QTest::newRow("base directory") << both << "Parlumen"
                                        << "/home/u/Telvoran";
        QTest::newRow("database directory") << both << "ParlumenData"
                                            << "/home/u/Telvoran/Data";
        QTest::newRow("name in other case") << both << "PARLUMENDATA"
                                            << "/home/u/Telvoran/Data";
        // Comment lines are skipped, and blanks around the section name, the key and the value are
        // dropped along with the CR.
        QTest::newRow("CR LF and blanks")
            << QByteArray("; made by hand\r\n[ Parlumen ]\r\n  PATH=/srv/T  \r\n") << "Parlumen"
            << "/srv/T";
        // An alias that exists without a usable PATH is reported in the same way as one that does
        // not exist.
        QTest::newRow("path empty") << QByteArray("[Parlumen]\nPATH=\n") << "Parlumen"
                                    << "";
        // The search must stop at the next section header; otherwise it would return /x, which
        // belongs to Other.
        QTest::newRow("no parameters") << QByteArray("[Parlumen]\n[Other]\nPATH=/x\n") << "Parlumen"
                                       << "";
        QTest::newRow("alias missing") << both << "Prospects"
                                       << "";
        QTest::newRow("empty file") << QByteArray() << "Parlumen"
                                    << "";
    }
    void aliasDirectory() {
        QFETCH(QByteArray, content);
        QFETCH(QString, alias);
        QFETCH(QString, directory);
        ScriptedPrompts prompts;
        QCOMPARE(AliasFile(write(content)).aliasDirectory(alias, prompts), directory);
        // An empty result comes with exactly one message, and a found directory with none.
        if (directory.isEmpty())
            QCOMPARE(prompts.texts(), QStringList{"Alias " + alias + " not Found!"});
        else
            QVERIFY(prompts.shown().isEmpty());
    }

    void missingFileIsAMissingAlias() {
        ScriptedPrompts prompts;
        QCOMPARE(AliasFile(m_dir.filePath("none.ini")).aliasDirectory("ParlumenData", prompts),
                 QString());
        QCOMPARE(prompts.shown().size(), 1);
        // A missing file is put to the user as information, not as an error.
        QCOMPARE(prompts.shown().first().kind, QString("information"));
        QCOMPARE(prompts.shown().first().text, QString("Alias ParlumenData not Found!"));
    }

    void provisionWritesOnceAndNeverOverwrites() {
        // The "profile" directory does not exist yet; provision has to create it.
        const QString path = m_dir.filePath("profile/aliases.ini");
        const AliasFile file(path);
        QVERIFY(file.provision(
            {{"Parlumen", "/home/u/Telvoran"}, {"ParlumenData", "/home/u/Telvoran/Data"}}));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[Parlumen]\nPATH=/home/u/Telvoran\n\n"
                                         "[ParlumenData]\nPATH=/home/u/Telvoran/Data\n\n"));
        // False means nothing was written. The lookup below still finds the first directory, not
        // /elsewhere.
        QVERIFY(!file.provision({{"Parlumen", "/elsewhere"}}));
        ScriptedPrompts prompts;
        QCOMPARE(file.aliasDirectory("Parlumen", prompts), QString("/home/u/Telvoran"));
        // parameters() hands back the section's lines as they stand, key included.
        QCOMPARE(file.parameters("ParlumenData"), QStringList{"PATH=/home/u/Telvoran/Data"});
    }
};

QTEST_GUILESS_MAIN(TestAliasFile)
#include "tst_aliasfile.moc"
