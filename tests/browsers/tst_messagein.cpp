/*
 * Tests the mailbox of recorded calls at two levels: the message logic on its own, and the window
 * built around it. Both work on in-memory settings, scripted answers, a message counter and a fake
 * player, so a test queues an answer, acts, and then reads back the file list, the texts shown and
 * the state of the player. The mailbox itself is real: init() rebuilds it on disk with two wave
 * files, a text file and a directory that has a wave file's name. Deleting and renaming share one
 * rule, that the player closes the chosen file first.
 */
#include "DeskFixtures.h"
#include "browsers/IncomingMessages.h"
#include "browsers/ui/TMessageIn.h"
#include "common/DateFormats.h"
#include "common/RecMsgCounter.h"
#include "common/UserPrompts.h"
#include "config/DeskSettings.h"
#include "support/FakeWavePlayer.h"
#include "support/MemoryDeskSettings.h"
#include "support/ScriptedPrompts.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using Answer = UserPrompts::Answer;

class TstMessageIn : public QObject {
    Q_OBJECT
private slots:
    void init();
    void listsOnlyWaveFilesOfTheChosenDirectory();
    void choosingAFileShowsItsNameAndTimeAndOpensIt();
    void deleteAsksAndAlwaysRefreshes_data();
    void deleteAsksAndAlwaysRefreshes();
    void deleteWithNothingChosenDeletesNothing();
    void deleteAllAsksAndAlwaysRefreshes_data();
    void deleteAllAsksAndAlwaysRefreshes();
    void renameOrMoveTheFile_data();
    void renameOrMoveTheFile();
    void resetOfTheNumberMakesTheNextRecordingTakeOne_data();
    void resetOfTheNumberMakesTheNextRecordingTakeOne();
    void windowShowsTheMailboxAndTheChosenMessage_data();
    void windowShowsTheMailboxAndTheChosenMessage();

private:
    QString msgIn() const { return m_base.path() + "/MsgIn"; }
    QTemporaryDir m_base;
    // Fresh per test, so an answer one test left unused cannot leak into the next.
    std::unique_ptr<MemoryDeskSettings> m_settingsStore;
    std::unique_ptr<ScriptedPrompts> m_scripted;
    MemoryDeskSettings &settings() { return *m_settingsStore; }
    ScriptedPrompts &prompts() { return *m_scripted; }
};

// Day 21 cannot be a month, so a swapped date order would show up against the expected text
// 21/12/26 14:05.
static const QDateTime Recorded(QDate(2026, 12, 21), QTime(14, 5), Qt::UTC);

// Qt Test runs this before each data row as well as before each plain test, so a row may delete or
// move files without changing what the next one finds.
void TstMessageIn::init() {
    // The order is set through a static call rather than on an object of the test, so it is fixed
    // here before any message text is built.
    DateFormats::setOrder(DateFormats::Order::DayMonthYear);
    m_settingsStore = std::make_unique<MemoryDeskSettings>();
    m_scripted = std::make_unique<ScriptedPrompts>();
    // One temporary directory serves the whole class. This removes it together with its contents,
    // and the mkpath() call below creates it again along with MsgIn.
    QDir(m_base.path()).removeRecursively();
    QVERIFY(QDir().mkpath(msgIn() + "/Old.wav")); // a directory, not a message
    QVERIFY(DeskFixtures::writeWave(msgIn() + "/Call1 Acme Ltd 01614960000.wav", Recorded));
    // The capitals test two things. The .WAV ending must be recognised like .wav, and the sorting
    // must ignore case: by character code CALL2 would come before Call1, yet the tests expect
    // Call1 first.
    QVERIFY(DeskFixtures::writeWave(msgIn() + "/CALL2 01614960001.WAV", Recorded));
    QFile notes(msgIn() + "/notes.txt");
    QVERIFY(notes.open(QIODevice::WriteOnly));
}

void TstMessageIn::listsOnlyWaveFilesOfTheChosenDirectory() {
    RecMsgCounter counter;
    FakeWavePlayer player;
    IncomingMessages messages(settings(), m_base.path(), true, counter, prompts(), player);
    QCOMPARE(messages.directory(), msgIn());
    QCOMPARE(messages.files(),
             (QStringList{"Call1 Acme Ltd 01614960000.wav", "CALL2 01614960001.WAV"}));
    QVERIFY(messages.selectedText().isEmpty());
    // A mailbox elsewhere is reached by moving to it.
    QVERIFY(QDir().mkpath(m_base.path() + "/Sales"));
    QVERIFY(DeskFixtures::writeWave(m_base.path() + "/Sales/Call3 01614960002.wav"));
    messages.setDirectory(m_base.path() + "/Sales");
    QCOMPARE(messages.files(), QStringList{"Call3 01614960002.wav"});
}

void TstMessageIn::choosingAFileShowsItsNameAndTimeAndOpensIt() {
    RecMsgCounter counter;
    FakeWavePlayer player;
    IncomingMessages messages(settings(), m_base.path(), true, counter, prompts(), player);
    messages.select("Call1 Acme Ltd 01614960000.wav");
    QCOMPARE(messages.selectedText(), "Call1 Acme Ltd 01614960000.wav 21/12/26 14:05");
    // Choosing a message opens it at once but does not play it, so a single call is recorded.
    QCOMPARE(player.calls(), QStringList{"open " + msgIn() + "/Call1 Acme Ltd 01614960000.wav"});
    messages.select("CALL2 01614960001.WAV");
    // mid(1) skips the first open, which was checked above. The old file has to be closed before
    // the next one is opened.
    QCOMPARE(player.calls().mid(1),
             (QStringList{"close", "open " + msgIn() + "/CALL2 01614960001.WAV"}));
}

void TstMessageIn::deleteAsksAndAlwaysRefreshes_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("yes deletes") << Answer::Yes << QStringList{"CALL2 01614960001.WAV"};
    QTest::newRow("no keeps") << Answer::No
                              << QStringList{"Call1 Acme Ltd 01614960000.wav",
                                             "CALL2 01614960001.WAV"};
}

void TstMessageIn::deleteAsksAndAlwaysRefreshes() {
    QFETCH(Answer, answer);
    QFETCH(QStringList, left);
    RecMsgCounter counter;
    FakeWavePlayer player;
    IncomingMessages messages(settings(), m_base.path(), true, counter, prompts(), player);
    messages.select("Call1 Acme Ltd 01614960000.wav");
    messages.panel().play();
    // Queued before the call because deleteSelected() asks its question and uses the reply before
    // it returns.
    prompts().queueAnswer(answer);
    messages.deleteSelected();
    QCOMPARE(prompts().texts(), QStringList{"Are You Sure you want to Delete this File?"});
    QVERIFY(!player.isOpen()); // closed before the file is touched
    QCOMPARE(messages.panel().status(), "Status :");
    QCOMPARE(messages.files(), left);
    // The selection is dropped after No as well as after Yes, because the list is refreshed either
    // way. Code that calls this must not expect the old choice to survive a refusal.
    QVERIFY(messages.selectedText().isEmpty());
    QVERIFY(messages.selectedFile().isEmpty());
}

void TstMessageIn::deleteWithNothingChosenDeletesNothing() {
    RecMsgCounter counter;
    FakeWavePlayer player;
    IncomingMessages messages(settings(), m_base.path(), true, counter, prompts(), player);
    // This Yes would let a deletion through if the question were asked. Two files left and no
    // prompt shown prove that the method stops before asking.
    prompts().queueAnswer(Answer::Yes);
    messages.deleteSelected();
    QCOMPARE(messages.files().size(), 2);
    QVERIFY(prompts().shown().isEmpty());
}

void TstMessageIn::deleteAllAsksAndAlwaysRefreshes_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("left");
    QTest::newRow("yes deletes every message") << Answer::Yes << 0;
    QTest::newRow("no keeps them") << Answer::No << 2;
}

void TstMessageIn::deleteAllAsksAndAlwaysRefreshes() {
    QFETCH(Answer, answer);
    QFETCH(int, left);
    RecMsgCounter counter;
    FakeWavePlayer player;
    IncomingMessages messages(settings(), m_base.path(), true, counter, prompts(), player);
    // Opens a file in the player, without which the check below that the player is closed would
    // prove nothing.
    messages.select("CALL2 01614960001.WAV");
    prompts().queueAnswer(answer);
    messages.deleteAll();
    QCOMPARE(prompts().texts(), QStringList{"Are You Sure you want to Delete All Files?"});
    QCOMPARE(messages.files().size(), left);
    QVERIFY(messages.selectedText().isEmpty());
    QVERIFY(!player.isOpen());
    // Only the listed wave files go; other entries of the directory stay.
    QVERIFY(QFileInfo::exists(msgIn() + "/notes.txt"));
    QVERIFY(QFileInfo(msgIn() + "/Old.wav").isDir());
}

void TstMessageIn::renameOrMoveTheFile_data() {
    QTest::addColumn<std::optional<QString>>("typed"); // "%M/": the mailbox, "%B/": the base
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("movedTo"); // under the base directory; empty: not moved out
    QTest::addColumn<QString>("problem"); // start of the status line's reason
    // Both lists are in the order files() returns, which ignores case. That is also why "Acme
    // callback.wav" comes before CALL2 in the rows below.
    const QStringList unchanged{"Call1 Acme Ltd 01614960000.wav", "CALL2 01614960001.WAV"};
    const QStringList second{"CALL2 01614960001.WAV"};
    QTest::newRow("a name alone stays in the directory")
        << std::optional<QString>("Acme callback.wav")
        << QStringList{"Acme callback.wav", "CALL2 01614960001.WAV"} << ""
        << "";
    QTest::newRow("the full path, edited")
        << std::optional<QString>("%M/Acme callback.wav")
        << QStringList{"Acme callback.wav", "CALL2 01614960001.WAV"} << ""
        << "";
    // An optional without a value stands for an entry that was cancelled, which leaves no reason
    // behind. A blank text, as in the "empty name" row, is an entry and does get a reason.
    QTest::newRow("closed without renaming") << std::optional<QString>() << unchanged << ""
                                             << "";
    QTest::newRow("the path as proposed")
        << std::optional<QString>("%M/Call1 Acme Ltd 01614960000.wav") << unchanged << ""
        << "";
    QTest::newRow("another directory moves the file")
        << std::optional<QString>("%B/Kept/Call1.wav") << second << "Kept/Call1.wav"
        << "";
    // Backslashes count as separators and the path starts from the mailbox: from MsgIn,
    // ..\Kept\Call1.wav leads to Kept/Call1.wav under the base directory.
    QTest::newRow("a relative path with backslashes")
        << std::optional<QString>("..\\Kept\\Call1.wav") << second << "Kept/Call1.wav"
        << "";
    QTest::newRow("a file is never replaced")
        << std::optional<QString>("CALL2 01614960001.WAV") << unchanged << ""
        << "Not renamed: " + QString("%M/CALL2 01614960001.WAV") + " exists already.";
    QTest::newRow("an existing directory") << std::optional<QString>("Old.wav") << unchanged << ""
                                           << "Not renamed: %M/Old.wav is a directory.";
    QTest::newRow("empty name") << std::optional<QString>(" ") << unchanged << ""
                                << "Not renamed: the new name is empty.";
    // Gone is not created anywhere, so the move fails. The expected text stops after the prefix,
    // which leaves the rest of the reason unchecked.
    QTest::newRow("a directory that does not exist")
        << std::optional<QString>("%B/Gone/Call1.wav") << unchanged << ""
        << "Not renamed: ";
}

void TstMessageIn::renameOrMoveTheFile() {
    QFETCH(std::optional<QString>, typed);
    QFETCH(QStringList, files);
    QFETCH(QString, movedTo);
    QFETCH(QString, problem);
    // Made for every row, including those that move nothing, so the listing at the end always
    // reads an existing directory.
    QVERIFY(QDir().mkpath(m_base.path() + "/Kept"));
    // Takes its text by value because replace() changes the string in place. For example,
    // "%B/Kept/Call1.wav" becomes the temporary directory's path followed by /Kept/Call1.wav.
    const auto place = [&](QString text) {
        return text.replace("%M", msgIn()).replace("%B", m_base.path());
    };
    if (typed)
        typed = place(*typed);
    RecMsgCounter counter;
    FakeWavePlayer player;
    IncomingMessages messages(settings(), m_base.path(), true, counter, prompts(), player);
    messages.select("Call1 Acme Ltd 01614960000.wav");
    QString askedDescription, askedInitial;
    // Starts as true so that the check also fails if renameSelected() never calls the function at
    // all.
    bool heldOpen = true;
    // The function stands in for the rename dialog. It receives the description and the current
    // full path, notes whether the player still holds the file, and returns what the user typed.
    messages.renameSelected(
        [&](const QString &description, const QString &initial) -> std::optional<QString> {
            askedDescription = description;
            askedInitial = initial;
            heldOpen = player.isOpen();
            return typed;
        });
    QVERIFY2(!heldOpen, "the player must let go of the file first");
    QCOMPARE(askedDescription, "Call1 Acme Ltd 01614960000.wav 21/12/26 14:05");
    QCOMPARE(askedInitial, msgIn() + "/Call1 Acme Ltd 01614960000.wav");
    QCOMPARE(messages.files(), files);
    QVERIFY(messages.selectedText().isEmpty());
    // A failed rename is silent: the reason goes to the status line.
    QVERIFY(prompts().shown().isEmpty());
    // Comparing emptiness first catches a reason that appears in a row expecting none. The next
    // check would let that pass, since it accepts everything when no problem is expected.
    QCOMPARE(messages.renameProblem().isEmpty(), problem.isEmpty());
    QVERIFY2(problem.isEmpty() || messages.renameProblem().startsWith(place(problem)),
             qPrintable(messages.renameProblem()));
    // Kept holds the moved file under its new name, or nothing when the row moves no file there.
    QCOMPARE(QDir(m_base.path() + "/Kept").entryList(QDir::Files),
             movedTo.isEmpty() ? QStringList{} : QStringList{QFileInfo(movedTo).fileName()});
}

void TstMessageIn::resetOfTheNumberMakesTheNextRecordingTakeOne_data() {
    QTest::addColumn<bool>("isMain");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<qint64>("nextNumber");
    QTest::addColumn<bool>("storeFails");
    QTest::newRow("main terminal, yes") << true << Answer::Yes << qint64(1) << false;
    QTest::newRow("main terminal, no") << true << Answer::No << qint64(42) << false;
    // The answer is Yes, so the number stays at 42 because of the terminal's role and not because
    // of a refusal.
    QTest::newRow("workstation") << false << Answer::Yes << qint64(42) << false;
    // The number in use stays when zero cannot be stored, and the user is told.
    QTest::newRow("main terminal, yes, store cannot write")
        << true << Answer::Yes << qint64(42) << true;
}

void TstMessageIn::resetOfTheNumberMakesTheNextRecordingTakeOne() {
    QFETCH(bool, isMain);
    QFETCH(Answer, answer);
    QFETCH(qint64, nextNumber);
    QFETCH(bool, storeFails);
    if (storeFails)
        settings().refuseWrites("The file telvoran.reg cannot be written");
    // Starting from 41, the next advance() gives 42 if the count was kept and 1 if it was set back
    // to zero, so nextNumber tells the two outcomes apart.
    RecMsgCounter counter(41);
    FakeWavePlayer player;
    TMessageIn window(settings(), m_base.path(), isMain, counter, prompts(), player);
    auto *reset = window.findChild<QPushButton *>("BtnResetCtr");
    QCOMPARE(reset->isEnabled(), isMain);
    QCOMPARE(reset->toolTip(), "Reset Message Number to Zero");
    prompts().queueAnswer(answer);
    window.messages().resetMessageNumber(); // what a press does, pressable or not
    // True in one of the four rows only: main terminal, answer Yes, and a store that accepts the
    // write.
    const bool reset0 = isMain && answer == Answer::Yes && !storeFails;
    // The fallback "unset" separates a key that was never written from one that holds 0.
    QCOMPARE(settings().readText("RecMsgNo", "unset"), reset0 ? QString("0") : QString("unset"));
    QStringList texts;
    // A workstation is not even asked, so its queued answer stays unused.
    if (isMain)
        texts << "Are You Sure you want to Reset Msg Number for ALL new incomming messages?";
    // The failing row is a main terminal with Yes, so the write is tried after the question and
    // its error comes second in the list.
    if (storeFails)
        texts << "The file telvoran.reg cannot be written";
    QCOMPARE(prompts().texts(), texts);
    // Comes last because advance() itself moves the counter on.
    QCOMPARE(counter.advance(), nextNumber);
}

void TstMessageIn::windowShowsTheMailboxAndTheChosenMessage_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "button";
    QTest::newRow("escape key") << "escape";
}

void TstMessageIn::windowShowsTheMailboxAndTheChosenMessage() {
    QFETCH(QString, how);
    RecMsgCounter counter;
    FakeWavePlayer player;
    TMessageIn window(settings(), m_base.path(), true, counter, prompts(), player);
    QCOMPARE(window.windowTitle(), "Incomming Messages");
    // Shown before the click so that the list is laid out and the item's rectangle has a real
    // position.
    window.show();
    auto *list = window.findChild<QListWidget *>("FileListBox");
    QCOMPARE(list->count(), 2);
    auto *status = window.findChild<QLabel *>("Label2");
    QCOMPARE(status->text(), "Status : Stopped");
    // A mouse click on the first row goes through the list widget's own handling, which the tests
    // calling select() directly do not cover.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    QCOMPARE(window.findChild<QLabel *>("LFileName")->text(),
             "Call1 Acme Ltd 01614960000.wav 21/12/26 14:05");
    QVERIFY(player.isOpen());
    if (how == "button")
        window.findChild<QPushButton *>("BitBtn2")->click();
    else
        QTest::keyClick(&window, Qt::Key_Escape);
    // Checked while the window object still exists, so closing the window has to release the file,
    // not destroying it.
    QVERIFY(!player.isOpen());
}

QTEST_MAIN(TstMessageIn)
#include "tst_messagein.moc"
