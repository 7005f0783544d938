#include "line/PromptDirectory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The directory as a prompt directory is: unchanged for an hour, so its listing is kept.
void settle(const QString &path) {
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    const timespec hourAgo{info.st_mtim.tv_sec - 3600, info.st_mtim.tv_nsec};
    const timespec times[2] = {hourAgo, hourAgo};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

void put(const QString &path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
}

} // namespace

// The prompt directory's kept listing against the changes the desk and the user make while
// the program runs: every change made between two plays is seen at the second, also one made
// within the same tick of the file system's clock as the listing.
class TestPromptDirectory : public QObject {
    Q_OBJECT
private slots:
    void changesBetweenTwoPlays_data();
    void changesBetweenTwoPlays();
    void firstListedOfTwoSpellingsWins();
    void changeInTheTickOfTheListing();
};

void TestPromptDirectory::changesBetweenTwoPlays_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found"); // the file name the path ends in

    QTest::newRow("nothing changes") << ""
                                     << "greeting.wav"
                                     << "Greeting.wav";
    QTest::newRow("a prompt added") << "add Option7.WAV"
                                    << "option7.wav"
                                    << "Option7.WAV";
    QTest::newRow("a prompt renamed to another case") << "rename Greeting.wav GREETING.wav"
                                                      << "Greeting.wav"
                                                      << "GREETING.wav";
    QTest::newRow("a prompt removed: the name as asked") << "remove Greeting.wav"
                                                         << "greeting.wav"
                                                         << "greeting.wav";
    QTest::newRow("the directory replaced by another") << "replace"
                                                       << "greeting.wav"
                                                       << "GreetinG.wav";
}

void TestPromptDirectory::changesBetweenTwoPlays() {
    QFETCH(QString, change);
    QFETCH(QString, asked);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QString msgOut = dir.filePath("MsgOut");
    QVERIFY(QDir().mkpath(msgOut));
    put(msgOut + "/Greeting.wav");
    put(msgOut + "/Hold.wav");
    settle(msgOut);
    PromptDirectory prompts(msgOut);
    QCOMPARE(prompts.path("GREETING.WAV"), msgOut + "/Greeting.wav");

    const QStringList words = change.split(' ', Qt::SkipEmptyParts);
    if (words.value(0) == "add") {
        put(msgOut + '/' + words[1]);
    } else if (words.value(0) == "rename") {
        QVERIFY(QFile::rename(msgOut + '/' + words[1], msgOut + '/' + words[2]));
    } else if (words.value(0) == "remove") {
        QVERIFY(QFile::remove(msgOut + '/' + words[1]));
    } else if (words.value(0) == "replace") {
        QVERIFY(QDir(msgOut).removeRecursively());
        QVERIFY(QDir().mkpath(msgOut));
        put(msgOut + "/GreetinG.wav");
    }
    QCOMPARE(prompts.path(asked), msgOut + '/' + found);
    // Asked again with nothing changed, the answer stays.
    QCOMPARE(prompts.path(asked), msgOut + '/' + found);
}

void TestPromptDirectory::firstListedOfTwoSpellingsWins() {
    QTemporaryDir dir;
    put(dir.filePath("beep.wav"));
    put(dir.filePath("Beep.wav"));
    settle(dir.path());
    PromptDirectory prompts(dir.path());
    const QString first = QDir(dir.path()).entryList(QDir::Files).first();
    QCOMPARE(prompts.path("BEEP.WAV"), dir.filePath(first));
    QCOMPARE(prompts.path("beep.wav"), dir.filePath(first));
}

void TestPromptDirectory::changeInTheTickOfTheListing() {
    // Not settled: the directory changed just now, as it does while the desk records prompts.
    QTemporaryDir dir;
    put(dir.filePath("Greeting.wav"));
    PromptDirectory prompts(dir.path());
    QCOMPARE(prompts.path("greeting.wav"), dir.filePath("Greeting.wav"));
    QVERIFY(QFile::rename(dir.filePath("Greeting.wav"), dir.filePath("GREETING.wav")));
    QCOMPARE(prompts.path("greeting.wav"), dir.filePath("GREETING.wav"));
}

QTEST_GUILESS_MAIN(TestPromptDirectory)
#include "tst_promptdirectory.moc"
