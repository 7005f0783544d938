#include "DeskFixtures.h"
#include "common/UserPrompts.h"
#include "config/DeskSettings.h"
#include "config/OutgoingMessages.h"
#include "config/SettingsStore.h"
#include "config/StoreDeskSettings.h"
#include "config/ui/TMessageOut.h"
#include "support/FakeWavePlayer.h"
#include "support/MemoryDeskSettings.h"
#include "support/ScriptedPrompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class TstMessageOut : public QObject {
    Q_OBJECT
private slots:
    void init();
    void promptFilesMatchWithoutRegardToCase_data();
    void promptFilesMatchWithoutRegardToCase();
    void choosingAPromptOpensItsFileReadyToPlay();
    void statusTextsAreReadAndWrittenOnTheMainTerminalOnly_data();
    void statusTextsAreReadAndWrittenOnTheMainTerminalOnly();
    void closingUnchangedWritesNothing();
    void playerButtonsAndNotificationsSetTheStatusLine();
    void missingPromptShowsThePlayersErrorAndLeavesThePlayerClosed();
    void secondChoiceWhilePlayingClosesTheFirstFile();
    void closingWhilePlayingStopsThePlayer();
    void unreadableTextsAreNotOverwrittenOnClose();

private:
    QString promptDir() const { return m_base.path() + "/MsgOut"; }
    QTemporaryDir m_base;
};

// Rebuilds the prompt directory before each test and data row. Music.wav, the file of choice 5, is
// not among those written, and the tests of a missing prompt depend on that.
void TstMessageOut::init() {
    QVERIFY(m_base.isValid());
    QDir(m_base.path()).removeRecursively();
    QVERIFY(QDir().mkpath(promptDir()));
    // Capitals as the lines' own prompt files have them.
    for (const char *name :
         {"Greeting.wav", "InvalPIN.wav", "OutOfHrs.wav", "VBHold.wav", "Hold.wav", "Option0.wav"})
        QVERIFY(DeskFixtures::writeWave(promptDir() + "/" + name));
}

void TstMessageOut::promptFilesMatchWithoutRegardToCase_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("file");
    // The path carries the spelling found on disk. On a file system where case matters, another
    // spelling would not open.
    QTest::newRow("invalid PIN finds InvalPIN.wav") << 9 << "InvalPIN.wav";
    QTest::newRow("out of hours finds OutOfHrs.wav") << 10 << "OutOfHrs.wav";
    QTest::newRow("very busy plays the line's VBHold.wav") << 4 << "VBHold.wav";
    QTest::newRow("exact name") << 0 << "Greeting.wav";
    // Choices count from zero, so 20 is the last of the 21 radio buttons.
    QTest::newRow("option #0 is the last choice") << 20 << "Option0.wav";
    QTest::newRow("missing file keeps the table's name") << 5 << "Music.wav";
}

void TstMessageOut::promptFilesMatchWithoutRegardToCase() {
    QFETCH(int, choice);
    QFETCH(QString, file);
    const OutgoingMessages messages(m_base.path(), true);
    QCOMPARE(messages.promptPath(choice), promptDir() + "/" + file);
}

void TstMessageOut::choosingAPromptOpensItsFileReadyToPlay() {
    MemoryDeskSettings settings;
    ScriptedPrompts prompts;
    FakeWavePlayer player;
    TMessageOut dialog(settings, m_base.path(), true, prompts, player);
    QCOMPARE(dialog.findChildren<QRadioButton *>().size(), 21);
    dialog.findChild<QRadioButton *>("Prompt9")->click();
    QCOMPARE(dialog.findChild<QLabel *>("LSelected")->text(),
             "Selected Message : Invalid PIN ID Response");
    // The single recorded call shows that choosing only opens the file. It then waits in the
    // stopped state until play is pressed.
    QCOMPARE(player.calls(), QStringList{"open " + promptDir() + "/InvalPIN.wav"});
    QVERIFY(player.isOpen());
    QCOMPARE(player.mode(), WavePlayer::Mode::Stopped);
    QVERIFY(prompts.shown().isEmpty());
}

void TstMessageOut::statusTextsAreReadAndWrittenOnTheMainTerminalOnly_data() {
    QTest::addColumn<bool>("isMain");
    QTest::newRow("main terminal") << true;
    QTest::newRow("workstation") << false;
}

void TstMessageOut::statusTextsAreReadAndWrittenOnTheMainTerminalOnly() {
    QFETCH(bool, isMain);
    MemoryDeskSettings settings;
    settings.writeText("Option3Msg", "Sales, please hold");
    // Drops the record of the line above, so that writes() later holds only what the dialog wrote.
    settings.clearWrites();
    ScriptedPrompts prompts;
    FakeWavePlayer player;
    {
        TMessageOut dialog(settings, m_base.path(), isMain, prompts, player);
        auto *option3 = dialog.findChild<QLineEdit *>("Option3Msg");
        QCOMPARE(option3->isEnabled(), isMain);
        // A workstation shows the default text although the store holds another one, because it
        // does not load the stored texts.
        QCOMPARE(option3->text(),
                 isMain ? QString("Sales, please hold") : QString("Playing Option Msg: Option#3"));
        QCOMPARE(dialog.findChild<QLineEdit *>("Option0Msg")->text(),
                 "Playing Option Msg: Option#0");
        // A text the user cleared must be saved as empty and not be replaced by its default, as
        // the first expected write shows.
        if (isMain)
            dialog.findChild<QLineEdit *>("Option1Msg")->clear();
        dialog.show();
        // Closing the dialog is what triggers the save, so the expected writes and the restart
        // notice both come from this call.
        dialog.close();
    }
    if (!isMain) {
        QVERIFY(settings.writes().isEmpty());
        QVERIFY(prompts.shown().isEmpty());
        return;
    }
    // All ten texts are written, whether changed or not. Option1Msg comes first, the text of
    // Option3Msg is at index 2, and Option0Msg comes last.
    QCOMPARE(settings.writes().size(), 10);
    QCOMPARE(settings.writes().first(), (MemoryDeskSettings::Write{"Option1Msg", "", false}));
    QCOMPARE(settings.writes().at(2).value, "Sales, please hold");
    QCOMPARE(settings.writes().last(),
             (MemoryDeskSettings::Write{"Option0Msg", "Playing Option Msg: Option#0", false}));
    QCOMPARE(
        prompts.texts(),
        QStringList{"Option Status Message Changes will take place when you re-start the program"});
}

void TstMessageOut::closingUnchangedWritesNothing() {
    MemoryDeskSettings settings;
    settings.writeText("Option3Msg", "Sales, please hold");
    settings.clearWrites();
    ScriptedPrompts prompts;
    FakeWavePlayer player;
    {
        TMessageOut dialog(settings, m_base.path(), true, prompts, player);
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }
    QVERIFY(settings.writes().isEmpty());
    QVERIFY(prompts.shown().isEmpty());
}

void TstMessageOut::playerButtonsAndNotificationsSetTheStatusLine() {
    MemoryDeskSettings settings;
    ScriptedPrompts prompts;
    FakeWavePlayer player;
    TMessageOut dialog(settings, m_base.path(), true, prompts, player);
    auto *status = dialog.findChild<QLabel *>("LStatus");
    QCOMPARE(status->text(), "Status :");
    // Chosen before the spy is attached, so a status change caused by opening the file is not
    // counted.
    dialog.choosePrompt(0);
    QSignalSpy spy(&dialog.panel(), &PlayerPanel::statusChanged);
    // Returns the texts gathered since the last call and clears the spy, so each comparison below
    // covers a single click.
    auto texts = [&spy] {
        QStringList out;
        for (const QList<QVariant> &args : std::as_const(spy))
            out.append(args.at(0).toString());
        spy.clear();
        return out;
    };
    dialog.findChild<QToolButton *>("BtnPlay")->click();
    QCOMPARE(texts(), QStringList{"Status : Playing"}); // the mode name repeats the button's text
    dialog.findChild<QToolButton *>("BtnPause")->click();
    QCOMPARE(texts(), QStringList{"Status : Paused"});
    dialog.findChild<QToolButton *>("BtnStart")->click();
    // Two changes arrive in a fixed order: first the button's own text, then the mode the player
    // ends up in.
    QCOMPARE(texts(), (QStringList{"Status : Start", "Status : Paused"}));
    dialog.findChild<QToolButton *>("BtnStop")->click();
    QCOMPARE(texts(), QStringList{"Status : Stopped"});
    // The button's text is set before the player reports back, so a failed play shows Playing for
    // a moment and then Error, which stays.
    player.failNextPlay();
    dialog.findChild<QToolButton *>("BtnPlay")->click();
    QCOMPARE(texts(), (QStringList{"Status : Playing", "Status : Error"}));
    QCOMPARE(status->text(), "Status : Error");
}

void TstMessageOut::missingPromptShowsThePlayersErrorAndLeavesThePlayerClosed() {
    MemoryDeskSettings settings;
    ScriptedPrompts prompts;
    FakeWavePlayer player;
    TMessageOut dialog(settings, m_base.path(), true, prompts, player);
    dialog.choosePrompt(5); // Music.wav is not there
    QCOMPARE(dialog.findChild<QLabel *>("LSelected")->text(), "Selected Message : Music");
    QCOMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown().first().kind, "error");
    QVERIFY(prompts.shown().first().text.contains("Music.wav"));
    QVERIFY(!player.isOpen());
    // A failed open must not block the next choice: Hold.wav exists and opens normally.
    dialog.choosePrompt(2);
    QVERIFY(player.isOpen());
}

void TstMessageOut::secondChoiceWhilePlayingClosesTheFirstFile() {
    MemoryDeskSettings settings;
    ScriptedPrompts prompts;
    FakeWavePlayer player;
    TMessageOut dialog(settings, m_base.path(), true, prompts, player);
    dialog.choosePrompt(0);
    dialog.panel().play();
    dialog.choosePrompt(2);
    // The full list fixes the order: Greeting.wav is closed before Hold.wav is opened. No second
    // play follows, so playback does not carry over to the new prompt.
    QCOMPARE(player.calls(), (QStringList{"open " + promptDir() + "/Greeting.wav", "play", "close",
                                          "open " + promptDir() + "/Hold.wav"}));
    QCOMPARE(player.fileName(), promptDir() + "/Hold.wav");
    QCOMPARE(player.mode(), WavePlayer::Mode::Stopped);
}

void TstMessageOut::closingWhilePlayingStopsThePlayer() {
    MemoryDeskSettings settings;
    ScriptedPrompts prompts;
    FakeWavePlayer player;
    // Built as a workstation, so closing it neither saves texts nor shows the restart notice.
    TMessageOut dialog(settings, m_base.path(), false, prompts, player);
    dialog.show();
    dialog.choosePrompt(0);
    dialog.panel().play();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!player.isOpen());
    QCOMPARE(player.calls().last(), "close");
}

// A hand-edited value of another type makes the load fail: the dialog shows the defaults, and
// closing it must not write them over the texts it could not read.
void TstMessageOut::unreadableTextsAreNotOverwrittenOnClose() {
    const QString path = m_base.filePath("registry.reg");
    // Option1Msg holds a number where a text is expected. That one value fails the load, even
    // though Option3Msg beside it is a proper text.
    const QByteArray before = "Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Quillmere Solutions]\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Quillmere Solutions\\TAPI]\r\n"
                              "\"Option1Msg\"=dword:00000001\r\n"
                              "\"Option3Msg\"=\"Sales, please hold\"\r\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    const SettingsStore store(path);
    StoreDeskSettings settings(store);
    ScriptedPrompts prompts;
    FakeWavePlayer player;
    {
        TMessageOut dialog(settings, m_base.path(), true, prompts, player);
        QCOMPARE(prompts.shown().size(), 1);
        QCOMPARE(prompts.shown().first().kind, "error");
        dialog.show();
        dialog.close();
    }
    // Still just the load error: closing added neither a second error nor the restart notice.
    QCOMPARE(prompts.shown().size(), 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares bytes, so even a rewrite with equal values but different formatting would fail.
    QCOMPARE(file.readAll(), before);
}

QTEST_MAIN(TstMessageOut)
#include "tst_messageout.moc"
