#include "ShellTestBench.h"

#include "line/ui/DockSite.h"
#include "prospects/Table.h"
#include "prospects/ui/TProspects.h"
#include "shell/ui/HelpWindow.h"
#include "shell/ui/ProspectsWindows.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSysInfo>

class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    void titleCountsOpenMissedCalls();
    void noLinesNoWindows();
    void linesSettingIsClamped_data();
    void linesSettingIsClamped();
    void threeLinesDockInAChain();
    void dockWindowsFalseFloatsNothingAtStart();
    void floatingFromOneHundred();
    void cascadeWhileDockedOnlyTells();
    void cascadeFloating();
    void terminalType_data();
    void terminalType();
    void exitWhileALineIsBusy_data();
    void exitWhileALineIsBusy();
    void hangUpQuestionNamesEveryBusyLine_data();
    void hangUpQuestionNamesEveryBusyLine();
    void dialledCallsInTheClosingLine();
    void closingLineFollowsAMovedCallLog();
    void workstationExitKeepsRecMsgNo();
    void workstationWithoutMainTerminal();
    void workstationTakesTheLineCount();
    void workstationMenu();
    void moreWindowsThanLines();
    void damagedDatagramTellsTheUser();
    void prospectsWindowsMadeAtFirstOpen();
    void closingLineBeforeTheProspectsWindowWasOpened();
};

void TestMainForm::titleCountsOpenMissedCalls() {
    ShellTestBench b;
    int opened = 0;
    b.openers.missedCalls = [&] { ++opened; };
    TMainForm &form = b.form(false);
    QCOMPARE(form.windowTitle(), "Telvoran");
    MissedCalls &missed = b.missedCalls();
    const QDateTime at(QDate(2026, 12, 21), QTime(9, 5));
    missed.add({0, at, "01614960000", "Acme Ltd", 1, 1, "Heard the greeting"});
    QCOMPARE(form.windowTitle(), "Telvoran - 1 missed call");
    // Another desk's call, seen at the window's next look.
    Database otherDesk(QFileInfo(b.database().filePath()).absolutePath(), b.clock);
    // A second object on its own database in the same folder: it shares the files with this form,
    // but no object.
    MissedCalls other(otherDesk);
    other.add({0, at, "0999", "", 0, 2, "Waited on hold"});
    // The other desk's entry gives this form no signal, so the title stays at one until poll()
    // reads the table again.
    QCOMPARE(form.windowTitle(), "Telvoran - 1 missed call");
    missed.poll();
    QCOMPARE(form.windowTitle(), "Telvoran - 2 missed calls");
    // Marks both calls as done from the other desk, the one added here too, so the next poll drops
    // the count from two to none and the title loses its ending.
    for (const MissedCalls::Entry &e : other.entries())
        other.done(e.index);
    missed.poll();
    QCOMPARE(form.windowTitle(), "Telvoran");
    form.MissedCalls1->trigger();
    QCOMPARE(opened, 1);
    QCOMPARE(form.MissedCalls1->text(), "&Missed Calls");
    // In the "&Messages" menu, after "&Faxes".
    const QList<QObject *> menus = form.MissedCalls1->associatedObjects();
    QVERIFY(!menus.isEmpty());
    const auto *messages = qobject_cast<QWidget *>(menus.first());
    QVERIFY(messages);
    QCOMPARE(messages->actions().indexOf(form.MissedCalls1),
             messages->actions().indexOf(form.Faxes1) + 1);
}

void TestMainForm::noLinesNoWindows() {
    ShellTestBench b;
    QList<int> dialLines;
    // Called with the number of a line whose Dial Line command is to be enabled; with no lines it
    // must not be called at all.
    b.openers.enableDialLine = [&](int k) { dialLines.append(k); };
    b.setTapi("Lines", "0");
    TMainForm &f = b.form();
    QVERIFY(f.lineWindows().isEmpty());
    QCOMPARE(f.clientHeight(), TMainForm::EmptyClientHeight);
    QVERIFY(dialLines.isEmpty());
    QVERIFY(f.DockWindows1->isChecked());
    QVERIFY(f.state().IsMainTerminal());
}

void TestMainForm::linesSettingIsClamped_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("windows");
    // This is the whole list of prompts: empty when the value is kept, one text when 12 becomes 10
    // or -1 becomes 0.
    QTest::addColumn<QStringList>("told");
    QTest::newRow("10: all of them") << "10" << 10 << QStringList{};
    QTest::newRow("12: ten, and the user is told")
        << "12" << 10
        << QStringList{"The setting Lines is 12, but a terminal has 0 to 10 lines. 10 lines are "
                       "opened."};
    QTest::newRow("-1: none, and the user is told")
        << "-1" << 0
        << QStringList{"The setting Lines is -1, but a terminal has 0 to 10 lines. 0 lines are "
                       "opened."};
}

// Lines edited by hand beyond the ten line numbers: only windows that can show a status.
void TestMainForm::linesSettingIsClamped() {
    QFETCH(QString, stored);
    QFETCH(int, windows);
    QFETCH(QStringList, told);
    ShellTestBench b;
    b.setTapi("Lines", stored);
    TMainForm &f = b.form();
    QCOMPARE(f.lineWindows().size(), windows);
    QCOMPARE(f.state().LineCount(), windows);
    QCOMPARE(b.prompts.texts(), told);
    for (int k = 1; k <= windows; ++k)
        QCOMPARE(b.window(k).lineNumber(), k);
}

// Windows of their own that appear on the screen, by class.
class ShownWindows final : public QObject {
public:
    // A filter on the application sees the events of all widgets, so windows are caught that the
    // test has no pointer to yet. The name is kept as a pointer, not copied, and has to outlive
    // this object; a string literal does.
    explicit ShownWindows(const char *className)
        : m_className(className) {
        qApp->installEventFilter(this);
    }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        // A docked line window also gets a Show event, but as a child widget, and isWindow()
        // leaves it out. isWidgetType() comes before the cast, which is valid only for widgets.
        if (e->type() == QEvent::Show && o->isWidgetType() && o->inherits(m_className) &&
            static_cast<QWidget *>(o)->isWindow())
            ++count;
        return false;
    }

private:
    const char *m_className;
};

// Docked from the start: no line window is ever a window of its own, which a window manager
// would activate and then lose, leaving the main window without the keyboard (Ctrl+T).
void TestMainForm::threeLinesDockInAChain() {
    ShellTestBench b;
    QList<int> dialLines;
    b.openers.enableDialLine = [&](int k) { dialLines.append(k); };
    b.setTapi("Lines", "3");
    const ShownWindows floating("TCtForm");
    TMainForm &f = b.form();
    QCOMPARE(floating.count, 0);
    QCOMPARE(f.focusWidget(), b.window(1).ListBox1);
    QCOMPARE(f.lineWindows().size(), 3);
    for (int k = 1; k <= 3; ++k) {
        QCOMPARE(b.window(k).lineNumber(), k);
        QCOMPARE(b.window(k).LblLineNo->text(), QStringLiteral("Line %1").arg(k));
    }
    QVERIFY(f.dockSite()->holds(&b.window(1)));
    QVERIFY(b.window(1).dockSite()->holds(&b.window(2)));
    QVERIFY(b.window(2).dockSite()->holds(&b.window(3)));
    QCOMPARE(f.clientHeight(), 294);
    QCOMPARE(f.centralWidget()->height(), 294);
    // The designed width, unless the whole menu bar needs more.
    QCOMPARE(f.width(), std::max(310, f.menuBar()->sizeHint().width()));
    QVERIFY(f.menuBar()->sizeHint().width() <= f.width());
    QCOMPARE(dialLines, (QList<int>{1, 2, 3}));
}

void TestMainForm::dockWindowsFalseFloatsNothingAtStart() {
    ShellTestBench b;
    b.setTapi("Lines", "2");
    b.setTapi("DockWindows", "False");
    TMainForm &f = b.form();
    QVERIFY(!f.DockWindows1->isChecked());
    QCOMPARE(f.lineWindows().size(), 2);
    QVERIFY(b.window(1).isWindow() && b.window(2).isWindow());
    // Floating windows take no room in the main form, which keeps the height it has with no lines.
    QCOMPARE(f.clientHeight(), TMainForm::EmptyClientHeight);
}

void TestMainForm::floatingFromOneHundred() {
    ShellTestBench b;
    b.setTapi("Lines", "3");
    TMainForm &f = b.form();
    f.move(100, 100);
    f.DockWindows1->trigger(); // checked: uncheck, store, float
    QVERIFY(!f.DockWindows1->isChecked());
    QCOMPARE(b.tapi("DockWindows"), "False");
    QCOMPARE(b.window(1).geometry(), QRect(140, 140, 310, 108));
    QCOMPARE(b.window(2).geometry(), QRect(180, 180, 310, 118));
    QCOMPARE(b.window(3).geometry(), QRect(220, 220, 310, 128));
    for (int k = 1; k <= 3; ++k)
        QVERIFY(b.window(k).isWindow() && b.window(k).isVisible());
    QCOMPARE(f.clientHeight(), TMainForm::EmptyClientHeight);

    f.DockWindows1->trigger(); // and back into the chain
    QCOMPARE(b.tapi("DockWindows"), "True");
    QVERIFY(f.dockSite()->holds(&b.window(1)));
    QVERIFY(b.window(2).dockSite()->holds(&b.window(3)));
    QCOMPARE(f.clientHeight(), 294);
}

void TestMainForm::cascadeWhileDockedOnlyTells() {
    ShellTestBench b;
    b.setTapi("Lines", "2");
    TMainForm &f = b.form();
    f.move(50, 60);
    const QPoint before = f.pos();
    f.CascadeWindows1->trigger();
    QCOMPARE(b.prompts.texts(), QStringList{"Can not cascade Docked windows"});
    QCOMPARE(f.pos(), before);
    QVERIFY(f.dockSite()->holds(&b.window(1)));
}

void TestMainForm::cascadeFloating() {
    ShellTestBench b;
    b.setTapi("Lines", "2");
    b.setTapi("DockWindows", "False");
    TMainForm &f = b.form();
    f.move(50, 60);
    f.CascadeWindows1->trigger();
    QVERIFY(b.prompts.texts().isEmpty());
    QCOMPARE(f.pos(), QPoint(0, 0));
    // The main form goes to the corner and line k to 20k, 20k, wherever the form stood before.
    QCOMPARE(b.window(1).pos(), QPoint(20, 20));
    QCOMPARE(b.window(2).pos(), QPoint(40, 40));
}

void TestMainForm::terminalType_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("yes");
    // This is what Server holds afterwards. Only a Yes turns it round; the question depends on the
    // role the terminal has now.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("question");
    const QString toWorkstation = "This Terminal currently is set as the Terminal to which the "
                                  "Communications Device is attached. Do you wish to change the "
                                  "function of this Terminal to a Workstation which does not have "
                                  "the Communications Device attached?";
    const QString toMain = "This Terminal is set as a Workstation to which the Communications "
                           "Device is Not attached. Do you wish to change the function of this "
                           "Terminal to the Terminal to which the Communications Device is "
                           "attached?";
    QTest::addColumn<bool>("help");
    QTest::newRow("main terminal, No: unchanged")
        << "True" << false << "True" << toWorkstation << false;
    QTest::newRow("main terminal, Yes: workstation")
        << "True" << true << "False" << toWorkstation << false;
    QTest::newRow("workstation, Yes: main terminal")
        << "False" << true << "True" << toMain << false;
    // Help shows its topic and the question again.
    QTest::newRow("main terminal, Help then No")
        << "True" << false << "True" << toWorkstation << true;
}

void TestMainForm::terminalType() {
    QFETCH(QString, server);
    QFETCH(bool, yes);
    QFETCH(QString, stored);
    QFETCH(QString, question);
    QFETCH(bool, help);
    ShellTestBench b;
    b.setTapi("Server", server);
    // Gives a workstation an answer of no lines, so that it neither waits out the request nor
    // reports a missing main terminal.
    b.sender.answer = [](const QString &text) { return text == "1" ? "2,0" : QString(); };
    // The help file has to be in place before the window looks for it; topic 6 is the one the
    // question's Help opens.
    QDir(b.base()).mkpath("Help");
    QFile helpFile(QDir(b.base()).filePath("Help/Telvoran.hlp"));
    QVERIFY(helpFile.open(QIODevice::WriteOnly));
    helpFile.write("@topic 0\n@title Contents\n<p>All</p>\n@topic 6\n@title Terminals\n<p>T</p>\n");
    helpFile.close();
    TMainForm &f = b.form();
    b.prompts.clear();
    // Answers are used up in the order queued, so Help has to come before the final Yes or No.
    if (help)
        b.prompts.queueAnswer(UserPrompts::Answer::Help);
    b.prompts.queueAnswer(yes ? UserPrompts::Answer::Yes : UserPrompts::Answer::No);
    f.TerminalType1->trigger();
    QCOMPARE(b.prompts.shown().first().text, question);
    const HelpWindow *helpWindow = f.findChild<HelpWindow *>();
    // There may be no help window at all when Help was not chosen, and the null pointer then
    // counts as not visible.
    QCOMPARE(helpWindow && helpWindow->isVisible(), help);
    if (help) {
        QCOMPARE(helpWindow->currentTopic(), 6);
        QCOMPARE(b.prompts.shown().size(), 3); // asked, help, asked again
    }
    QCOMPARE(b.tapi("Server"), stored);
    QCOMPARE(b.prompts.texts().contains("Restart the Program, for changes to take effect"), yes);
    // The running terminal keeps its role.
    QCOMPARE(f.state().IsMainTerminal(), server == "True");
}

void TestMainForm::exitWhileALineIsBusy_data() {
    QTest::addColumn<bool>("hangUp");
    QTest::newRow("No keeps the call and the program") << false;
    QTest::newRow("Yes hangs up and quits") << true;
}

// Exit asks before it ends a call. Line 2 is answered and its caller on hold when Exit comes;
// hanging up says nothing more than the question (no prompt played into the ended call).
void TestMainForm::exitWhileALineIsBusy() {
    QFETCH(bool, hangUp);
    ShellTestBench b;
    QDir().mkpath(b.base() + "/MsgOut");
    for (const QFileInfo &wav : QDir(TELVORAN_SOURCE_DIR "/data/MsgOut").entryInfoList(QDir::Files))
        QFile::copy(wav.filePath(), b.base() + "/MsgOut/" + wav.fileName());
    b.setTapi("Lines", "3");
    b.setTapi("RecMsgNo", "4");
    for (int k = 1; k <= 3; ++k) {
        b.setLine(k, "AutoAnswer", "True");
        b.setLine(k, "Ring", "1");
    }
    TMainForm &f = b.form();
    b.run(200);
    QVERIFY(b.window(2).controller().answerArmed());
    QVERIFY(b.device(2).caller().ring("01614960000"));
    b.run(3000);
    QVERIFY(b.device(2).caller().pressKey('3'));
    b.run(500);
    QVERIFY(b.device(2).CallState() != Tapi::StateIdle);
    f.state().setRecMsgNo(7);
    b.prompts.clear();

    QSignalSpy ended(&f, &TMainForm::closedForGood);
    b.prompts.queueAnswer(hangUp ? UserPrompts::Answer::Yes : UserPrompts::Answer::No);
    QCOMPARE(f.close(), hangUp);
    QCOMPARE(b.prompts.texts(), QStringList{"Line 2 has a call. Hang up and quit?"});
    QCOMPARE(f.state().IsClosing(), hangUp);
    QCOMPARE(ended.size(), hangUp ? 1 : 0);
    // The stored setting stays either way.
    QCOMPARE(b.store().readText(TopKey::SoftwareQuillmere, "Tapi\\LINE2", "AutoAnswer"), "True");
    if (!hangUp) {
        QVERIFY(f.isVisible());
        QVERIFY(b.device(2).CallState() != Tapi::StateIdle);
        QVERIFY(b.window(2).controller().lineSettings().autoAnswer);
        QVERIFY(b.data().TblData().isOpen());
        QCOMPARE(b.tapi("RecMsgNo"), "4");
        QVERIFY(!QFile::exists(b.base() + "/CallLog.txt"));
        return;
    }
    QCOMPARE(b.device(2).CallState(), int(Tapi::StateIdle));
    QVERIFY(!b.window(2).controller().lineSettings().autoAnswer);
    QVERIFY(b.window(3).controller().lineSettings().autoAnswer);
    QCOMPARE(b.tapi("RecMsgNo"), "7");
    QVERIFY(!b.data().TblData().isOpen());
    b.run(1000);
    QCOMPARE(b.prompts.texts(), QStringList{"Line 2 has a call. Hang up and quit?"});
    // A second Exit (another window kept the program alive) writes nothing more.
    f.show();
    f.Exit1->trigger();
    QCOMPARE(ended.size(), 1);
    QFile log(b.base() + "/CallLog.txt");
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().endsWith(" 0\r\n"));
}

void TestMainForm::hangUpQuestionNamesEveryBusyLine_data() {
    QTest::addColumn<QList<int>>("busy");
    QTest::addColumn<QString>("question");
    QTest::newRow("none") << QList<int>{} << QString();
    QTest::newRow("one") << QList<int>{3} << "Line 3 has a call. Hang up and quit?";
    QTest::newRow("two") << QList<int>{1, 2} << "Lines 1 and 2 have calls. Hang up and quit?";
    QTest::newRow("three") << QList<int>{1, 4, 10}
                           << "Lines 1, 4 and 10 have calls. Hang up and quit?";
}

void TestMainForm::hangUpQuestionNamesEveryBusyLine() {
    QFETCH(QList<int>, busy);
    QFETCH(QString, question);
    QCOMPARE(TMainForm::hangUpQuestion(busy), question);
}

// A dial from the line window goes out as DialCommand, comes back to the main terminal, is
// dialled by the line and counted; the closing line of the call log carries the count.
void TestMainForm::dialledCallsInTheClosingLine() {
    ShellTestBench b;
    b.setTapi("Lines", "1");
    b.setLine(1, "AutoAnswer", "True");
    b.setLine(1, "DialPrefix", "9");
    b.openers.currentProspectTel = [] { return QString("0161 496 0000"); };
    TMainForm &f = b.form();
    QCOMPARE(f.state().shared().callRecordFile(), b.base() + "/CallRec.txt");
    b.run(200);
    QVERIFY(b.window(1).controller().answerArmed());
    b.device(1).caller().setDialOutcome(SimulatedCaller::DialOutcome::Busy);
    for (int dial = 1; dial <= 2; ++dial) {
        b.prompts.queueInput(QString("9 0161 496 0000"));
        b.window(1).BtnDialClick();
        // Checked before run(): the click only sends command 5, and the count rises when the
        // command has come back and been carried out.
        QCOMPARE(b.sender.sent.last(), "5,1.9 0161 496 0000");
        b.run(100);
        QCOMPARE(f.state().CallsDialled(), dial);
        QCOMPARE(b.device(1).CurrentNumber(), "9 0161 496 0000");
        // The line has to be free again before the next round can dial on it.
        b.device(1).DropCall();
        b.run(3000);
    }
    // A dial command for a line this terminal does not have is dropped.
    b.sender.deliver("5,4.123");
    b.run(100);
    QCOMPARE(f.state().CallsDialled(), 2);
    QVERIFY(f.close());
    QFile log(b.base() + "/CallLog.txt");
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY2(log.readAll().endsWith(" 2\r\n"), "the closing line counts both dials");
}

// The general defaults dialog moves the call log after the first show: the closing line goes
// where the prospects window's call log is now.
void TestMainForm::closingLineFollowsAMovedCallLog() {
    ShellTestBench b;
    QTemporaryDir moved;
    QString callLog = b.base() + "/CallLog.txt";
    // Captured by reference, so the later change of callLog reaches the form, which must ask again
    // on closing and not keep the path of the start.
    b.openers.callLogFile = [&callLog] { return callLog; };
    TMainForm &f = b.form();
    b.run(100);
    callLog = moved.filePath("CallLog.txt");
    QVERIFY(f.close());
    QVERIFY(!QFile::exists(b.base() + "/CallLog.txt"));
    QFile log(callLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().endsWith(" 0\r\n"));
}

void TestMainForm::workstationExitKeepsRecMsgNo() {
    ShellTestBench b;
    b.setTapi("Server", "False");
    b.sender.answer = [](const QString &text) { return text == "1" ? "2,1" : QString(); };
    TMainForm &f = b.form();
    // A main terminal stores this number on closing; a workstation must leave the setting
    // unwritten, although its state holds 12.
    f.state().setRecMsgNo(12);
    QVERIFY(f.close());
    QCOMPARE(b.tapi("RecMsgNo"), "<absent>");
}

void TestMainForm::workstationWithoutMainTerminal() {
    ShellTestBench b;
    b.setTapi("Server", "False");
    b.setTapi("Lines", "4"); // a workstation does not read it
    const qint64 start = b.clock.nowMs();
    TMainForm &f = b.form();
    QCOMPARE(b.clock.nowMs() - start, qint64(TerminalState::LineCountWaitMs));
    QCOMPARE(b.prompts.texts(), QStringList{"ERROR! No Reply fom main Terminal"});
    QVERIFY(f.lineWindows().isEmpty());
    QCOMPARE(b.sender.sent, QStringList({"1", "17," + QSysInfo::machineHostName()}));
    // Nothing heard from the main terminal: the status bar says since when.
    f.updateNetworkStatus();
    QVERIFY(f.statusBar()->isVisible());
    QCOMPARE(
        f.statusBar()->currentMessage(),
        "Main terminal not heard since " +
            b.clock.currentDateTime().addMSecs(-TerminalState::LineCountWaitMs).toString("hh:mm"));

    // A late reply still sets the count; the command then creates the windows.
    b.sender.deliver("2,2");
    b.run();
    QCOMPARE(f.state().LineCount(), 2);
    f.EnableCommunicationsStatus1->trigger();
    QCOMPARE(f.lineWindows().size(), 2);
}

void TestMainForm::workstationTakesTheLineCount() {
    ShellTestBench b;
    b.setTapi("Server", "False");
    b.sender.answer = [](const QString &text) {
        if (text == "1")
            return QStringLiteral("2,2");
        if (text == "13,1")
            return QStringLiteral("14,1.Auto Answer Mode");
        return QString();
    };
    const qint64 start = b.clock.nowMs();
    TMainForm &f = b.form();
    QVERIFY(b.clock.nowMs() - start < TerminalState::LineCountWaitMs);
    QVERIFY(b.prompts.texts().isEmpty());
    QCOMPARE(f.lineWindows().size(), 2);
    // No device is selected on a workstation: the caption names none.
    QCOMPARE(b.window(2).windowTitle(), "Line 2 ");
    QVERIFY(b.sender.sent.contains("13,1") && b.sender.sent.contains("13,2"));
    b.run();
    QCOMPARE(b.window(1).ListBox1->model()->rowCount(), 1);
    QVERIFY(!b.switchboard().AwaitingStatus(1));
    QVERIFY(b.switchboard().AwaitingStatus(2));
    // A second reply finds the window no longer waiting.
    b.sender.deliver("14,1.Hanging Up");
    b.run();
    QCOMPARE(b.window(1).ListBox1->model()->rowCount(), 1);
    // Status texts of the main terminal's lines show here.
    b.sender.deliver("12,2.Playing Options");
    b.run();
    QCOMPARE(b.window(2).statusModel().text(0), "Playing Options");
}

void TestMainForm::workstationMenu() {
    ShellTestBench b;
    b.setTapi("Server", "False");
    b.sender.answer = [](const QString &text) { return text == "1" ? "2,1" : QString(); };
    TMainForm &f = b.form();
    // These are off on a workstation, while the longer list below stays on; a command that is
    // moved from one group to the other must be moved here too.
    QVERIFY(!f.TelephonyCommsDefaults1->isEnabled());
    QVERIFY(!f.AcceptIncommingCallTimes1->isEnabled());
    QVERIFY(!f.whatCallerHears->isEnabled());
    QVERIFY(!f.MessagePath1->isEnabled());
    QVERIFY(!f.MailSettings1->isEnabled());
    QVERIFY(!f.MailOutbox1->isEnabled());
    for (QAction *a :
         {f.TerminalType1, f.EnableCommunicationsStatus1, f.IncommingMessages1, f.IncommingCallLog1,
          f.OutgoingMessages1, f.Faxes1, f.Database1, f.ShowStatusWindow1, f.CascadeWindows1,
          f.DockWindows1, f.Contents1, f.SearchforHelpOn1, f.HowtoUseHelp1, f.About1, f.Exit1})
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    QVERIFY(!b.window(1).LineDeviceTools1->isEnabled());
}

void TestMainForm::moreWindowsThanLines() {
    ShellTestBench b;
    b.setTapi("Lines", "3");
    TMainForm &f = b.form();
    b.prompts.clear();
    // One window more than lines. The warning comes twice in all across this change of the count
    // and the command after it.
    f.setLineCount(2);
    f.EnableCommunicationsStatus1->trigger();
    const QString text = "You have more Devices set, than lines available. You Should Exit and "
                         "Restart the Program NOW ";
    QCOMPARE(b.prompts.texts(), (QStringList{text, text}));
    // A lower count closes no window; a higher one adds only the missing one, so four lines give
    // window 4 beside the three that exist.
    QCOMPARE(f.lineWindows().size(), 3);
    f.setLineCount(4);
    f.EnableCommunicationsStatus1->trigger();
    QCOMPARE(f.lineWindows().size(), 4);
    QCOMPARE(b.window(4).lineNumber(), 4);
}

// The box never holds up the terminal's messages; a flood of damaged datagrams opens one box
// that counts them.
void TestMainForm::damagedDatagramTellsTheUser() {
    ShellTestBench b;
    b.setTapi("Lines", "1");
    TMainForm &f = b.form();
    b.run();
    // The first damaged datagram opens the box without a count; the two after it only raise the
    // number in the same box, hence "2 further" for three in all.
    f.networkError();
    QMessageBox *box = f.networkErrorBox();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    QCOMPARE(box->text(), "Network Error!");
    QCOMPARE(box->informativeText(), QString());
    f.networkError();
    f.networkError();
    QCOMPARE(f.networkErrorBox(), box);
    QCOMPARE(f.findChildren<QMessageBox *>().size(), 1);
    QCOMPARE(box->informativeText(), "2 further damaged datagrams since this message opened.");
    // A status arriving meanwhile is shown at once.
    b.sender.deliver("12,1.Hanging Up");
    b.run();
    QCOMPARE(b.window(1).ListBox1->currentIndex().data().toString(), "Hanging Up");
    // Once closed, the next damaged datagram opens a new box that counts afresh.
    box->close();
    // The closed box may go only when events are handled, so the test waits for it instead of
    // looking once.
    QTRY_VERIFY(!f.networkErrorBox());
    f.networkError();
    QVERIFY(f.networkErrorBox());
    QCOMPARE(f.networkErrorBox()->informativeText(), QString());
    QVERIFY(b.prompts.texts().isEmpty());
}

// The prospects windows are made when the prospects window is first opened, with the Dial
// Line commands of the lines made before, on the record the table was on (a desktop notice
// moves it there before it opens the window).
void TestMainForm::prospectsWindowsMadeAtFirstOpen() {
    ShellTestBench b;
    b.setTapi("Lines", "2");
    // Not shown yet, so that install() comes before the first show, when the form makes its line
    // windows and their Dial Line commands.
    TMainForm &f = b.form(false);
    ProspectsWindows windows(f, b.data(), b.store(), b.clock, b.prompts, b.base(), b.base());
    windows.install();
    f.show();
    b.run(100);
    QCOMPARE(f.lineWindows().size(), 2);
    QVERIFY(!windows.windowsMade());
    Table &company = b.data().TblData();
    for (const char *name : {"Alpha Ltd", "Beta Ltd", "Gamma Ltd"}) {
        company.insert();
        company.field("Company").setAsString(name);
        company.post();
    }
    // Beta is neither the first nor the last company added, so a table that was moved to either
    // end by the opening would be noticed.
    QVERIFY(company.locate({"Company"}, {QString("Beta Ltd")}));
    f.Database1->trigger();
    QCOMPARE(company.field("Company").asString(), QString("Beta Ltd"));
    QVERIFY(windows.windowsMade());
    TProspects &prospects = windows.prospects();
    QVERIFY(prospects.isVisible());
    // Two lines were made before this window existed, so their commands must have been remembered:
    // 2 is visible and 3 is not.
    QVERIFY(prospects.dialAction(2)->isVisible());
    QVERIFY(!prospects.dialAction(3)->isVisible());
}

// Until then the closing line goes to the call log of the start.
void TestMainForm::closingLineBeforeTheProspectsWindowWasOpened() {
    ShellTestBench b;
    TMainForm &f = b.form(false);
    ProspectsWindows windows(f, b.data(), b.store(), b.clock, b.prompts, b.base(), b.base());
    windows.install();
    f.show();
    b.run(100);
    // Closing must not make the prospects windows just to learn where the call log is; the line
    // goes to the file in the base folder.
    QVERIFY(f.close());
    QVERIFY(!windows.windowsMade());
    QFile log(b.base() + "/CallLog.txt");
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().endsWith(" 0\r\n"));
}

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
