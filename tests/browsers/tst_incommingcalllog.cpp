/*
 * Checks a viewer for a call log kept in a text file: the viewer loads the file when it is built,
 * shows its text unparsed, and empties the log by deleting the file. Each test points it at a path
 * in its own temporary directory and reads from the scripted prompts whether the user was told
 * anything.
 */
#include "browsers/ui/TIncommingCallLog.h"
#include "common/UserPrompts.h"
#include "support/ScriptedPrompts.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TstIncommingCallLog : public QObject {
    Q_OBJECT
private slots:
    void showsTheFileAndEmptiesIt();
    void noFileYetOpensEmpty();
    void unreadableFileIsReported();
};

void TstIncommingCallLog::showsTheFileAndEmptiesIt() {
    QTemporaryDir dir;
    const QString path = dir.filePath("CallRec.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The viewer must show each line whole, including the comma inside the name, with \n between
    // the lines and no line break left after the last one.
    file.write("21/12/26 14:05,01614960000,Acme, Ltd,1\r\n21/12/26 14:07,0161496,No Record,2\r\n");
    file.close();
    ScriptedPrompts prompts;
    {
        TIncommingCallLog viewer(path, prompts);
        QCOMPARE(viewer.windowTitle(), "Incomming Call Log");
        QCOMPARE(viewer.text(),
                 "21/12/26 14:05,01614960000,Acme, Ltd,1\n21/12/26 14:07,0161496,No Record,2");
        viewer.findChild<QPushButton *>("BtnEmptyFile")->click();
        QVERIFY(viewer.text().isEmpty());
        QVERIFY(!QFile::exists(path));
    }
    TIncommingCallLog reopened(path, prompts);
    QVERIFY(reopened.text().isEmpty());
    QVERIFY(prompts.shown().isEmpty());
}

void TstIncommingCallLog::noFileYetOpensEmpty() {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    TIncommingCallLog viewer(dir.filePath("CallRec.txt"), prompts);
    QVERIFY(viewer.text().isEmpty());
    // Emptying a log that has no file behind it must also pass without a message.
    viewer.emptyFile();
    QVERIFY(viewer.text().isEmpty());
    QVERIFY(prompts.shown().isEmpty());
}

void TstIncommingCallLog::unreadableFileIsReported() {
    QTemporaryDir dir;
    // A directory where the file should be cannot be read as one.
    QVERIFY(QDir(dir.path()).mkdir("CallRec.txt"));
    ScriptedPrompts prompts;
    TIncommingCallLog viewer(dir.filePath("CallRec.txt"), prompts);
    QVERIFY(viewer.text().isEmpty());
    QCOMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown().first().kind, "error");
}

QTEST_MAIN(TstIncommingCallLog)
#include "tst_incommingcalllog.moc"
