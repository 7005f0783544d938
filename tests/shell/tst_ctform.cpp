#include "ShellTestBench.h"

#include "line/ui/DockSite.h"

#include "line/ui/SimulatedTelephone.h"
#include "widgets/ReadableColours.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QImage>
#include <QScopeGuard>

namespace {
// A device of another kind than the simulated one: it has no telephone to ring it with.
class QuietDevice final : public TelephonyDevice {
public:
    bool EnableVoice() const override { return true; }
    Tapi::WaveState WaveState() const override { return Tapi::WaveState::Idle; }
    void ArmAnswer() override {}
    void DropCall() override {}
    void PlayPrompt(const QString &) override {}
    void StopPrompt() override {}
    void StartCapture() override {}
    void StopCapture() override {}
    void SaveCapture(const QString &) override {}
    void OpenForSetup() override {}
    void WatchMedia(quint32) override {}
    void SwitchToData() override {}
    void StartFaxReceive() override {}
    void DialNumber(const QString &) override {}
};
} // namespace

class TestCtForm : public QObject {
    Q_OBJECT
private slots:
    void dockingHeights();
    void pickUpWhileNothingPlays();
    void workstationButtonsSendCommands_data();
    void workstationButtonsSendCommands();
    void workstationDeviceToolsRefused();
    void popUpOnRingIsOneFlag();
    void readableOnAnyPalette_data();
    void readableOnAnyPalette();
    void dialSendsTheConfirmedText_data();
    void dialSendsTheConfirmedText();
    void findCallerIdShowsOnThisTerminal();
    void statusListKeepsTheNewest();
    void statusListTakesKeysAndOpensTheMenu();
    void simulatedTelephoneOnlyForASimulatedLine_data();
    void simulatedTelephoneOnlyForASimulatedLine();
    void ctrlTOpensTheTelephoneRightAfterTheStart();
};

// DockWindows is False so that all three windows start floating; window 3 then takes the other two
// into its own dock site, as a line window can be a host as well as the main form.
void TestCtForm::dockingHeights() {
    ShellTestBench b;
    b.setTapi("Lines", "3");
    b.setTapi("DockWindows", "False");
    b.form();
    TCtForm &host = b.window(3);
    const int bar = host.Panel1->sizeHint().height();
    QCOMPARE(host.clientHeight(), bar + TCtForm::ListHeight + 12);
    QCOMPARE(host.width(), 310);
    // Taken before anything is docked, so the checks below measure only what docking adds: 92 for
    // each window, which makes start + 92 and then start + 184.
    const int start = host.clientHeight();
    QVERIFY(host.dockSite()->dock(&b.window(1)));
    QCOMPARE(host.clientHeight(), start + 92);
    QVERIFY(host.dockSite()->dock(&b.window(2)));
    QCOMPARE(host.clientHeight(), start + 184);
    QCOMPARE(host.height(), start + 184);
    // Taking one out resets the height while the other stays.
    host.dockSite()->undock(&b.window(1), &b.form(), QRect(10, 10, 310, 100));
    // The reset uses 10 where the undocked start had 12, so the host goes from start + 184 to
    // start - 2. It leaves no extra height for window 2, although that one is still held.
    QCOMPARE(host.clientHeight(), bar + TCtForm::ListHeight + 10);
    QVERIFY(host.dockSite()->holds(&b.window(2)));
    // The dock site takes line windows only.
    QWidget stranger;
    QVERIFY(!host.dockSite()->dock(&stranger));
    QVERIFY(!b.form().dockSite()->dock(&stranger));
}

void TestCtForm::pickUpWhileNothingPlays() {
    ShellTestBench b;
    b.setTapi("Lines", "1");
    b.form();
    TCtForm &w = b.window(1);
    QTest::mouseClick(w.BtnStopWave, Qt::LeftButton);
    QCOMPARE(b.sender.sent.last(), "6,1");
    b.run();
    QCOMPARE(w.controller().phase(), CallPhase::phIdle);
    QVERIFY(!w.controller().timeoutTimerActive());
    QCOMPARE(w.ListBox1->model()->rowCount(), 1);
    QCOMPARE(w.ListBox1->currentIndex().data().toString(), "Wave/Music Stopped");
    QVERIFY(b.sender.sent.contains("12,1.Wave/Music Stopped"));
}

void TestCtForm::workstationButtonsSendCommands_data() {
    // button and action are object names that the test looks up with findChild, letter for letter;
    // message is the command number, a comma and the line, which is 2 in each row.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::newRow("hang up") << "BtnHangup"
                             << "Hangup1"
                             << "4,2";
    QTest::newRow("arm answering") << "BtnAutoAnswer1"
                                   << "SetAutoAnswer1"
                                   << "3,2";
    QTest::newRow("stop wave") << "BtnStopWave"
                               << "PickupCallStopWave1"
                               << "6,2";
    QTest::newRow("hold music") << "BtnMusic"
                                << "PlayMusic1"
                                << "7,2";
    // The two transfers have command numbers of their own, 8 for option 2 and 9 for option 9, so
    // the option is not sent as a separate part.
    QTest::newRow("transfer 2") << "BtnTone2"
                                << "TransfertoOption21"
                                << "8,2";
    QTest::newRow("transfer 9") << "BtnTone9"
                                << "TransfertoOption91"
                                << "9,2";
    QTest::newRow("record") << "BtnRecord"
                            << "RecordConversation1"
                            << "10,2";
    QTest::newRow("stop record") << "BtnStopRecord"
                                 << "StopRecordingConvesation1"
                                 << "11,2";
}

void TestCtForm::workstationButtonsSendCommands() {
    QFETCH(QString, button);
    QFETCH(QString, action);
    QFETCH(QString, message);
    ShellTestBench b;
    b.setTapi("Server", "False");
    // "1" asks for the number of lines and "2,2" answers that there are two. Without this answer
    // the workstation would wait in vain and have no window 2 to test.
    b.sender.answer = [](const QString &text) { return text == "1" ? "2,2" : QString(); };
    b.form();
    TCtForm &w = b.window(2);
    auto *btn = w.findChild<QToolButton *>(button);
    QVERIFY(btn);
    QVERIFY(!btn->toolTip().isEmpty());
    QTest::mouseClick(btn, Qt::LeftButton);
    QCOMPARE(b.sender.sent.last(), message);
    auto *item = w.findChild<QAction *>(action);
    QVERIFY(item);
    item->trigger();
    QCOMPARE(b.sender.sent.last(), message);
    b.run();
    // A workstation performs no command itself.
    QVERIFY(w.ListBox1->model()->rowCount() == 0);
}

void TestCtForm::workstationDeviceToolsRefused() {
    ShellTestBench b;
    b.setTapi("Server", "False");
    b.sender.answer = [](const QString &text) { return text == "1" ? "2,1" : QString(); };
    b.form();
    TCtForm &w = b.window(1);
    QVERIFY(!w.LineDeviceTools1->isEnabled());
    b.prompts.clear();
    // The menu item is disabled, so the handler is called directly: it has to refuse by itself,
    // with a text and without storing a device for the line.
    w.LineDeviceTools1Click();
    QCOMPARE(b.prompts.texts(),
             QStringList{"Option Not vaild on Workstation Terminal - Use Terminal with comms "
                         "device attached"});
    QCOMPARE(b.tapi("Line1Device"), "<absent>");
}

// Each window has its own check mark, but there is one flag in the terminal's state and one stored
// setting. A trigger flips the mark of its window and copies that mark to both, so the last window
// used decides.
void TestCtForm::popUpOnRingIsOneFlag() {
    ShellTestBench b;
    b.setTapi("Lines", "2");
    b.setTapi("BringWindowToFront", "False");
    TMainForm &f = b.form();
    QVERIFY(!b.window(1).BringWindowToFront->isChecked());
    b.window(1).BringWindowToFront->trigger();
    QVERIFY(f.state().BringWindowToFront());
    QCOMPARE(b.tapi("BringWindowToFront"), "True");
    // The other window's check mark is not changed.
    QVERIFY(!b.window(2).BringWindowToFront->isChecked());
    // Each window goes by its own mark: window 2, unchecked, sets the flag (again).
    b.window(2).BringWindowToFront->trigger();
    QVERIFY(b.window(2).BringWindowToFront->isChecked());
    QVERIFY(f.state().BringWindowToFront());
    // Window 1's mark goes off and takes the flag and the stored value to False, although window
    // 2's mark was set just before.
    b.window(1).BringWindowToFront->trigger();
    QVERIFY(!b.window(1).BringWindowToFront->isChecked());
    QVERIFY(!f.state().BringWindowToFront());
    QCOMPARE(b.tapi("BringWindowToFront"), "False");
}

void TestCtForm::dialSendsTheConfirmedText_data() {
    QTest::addColumn<QString>("prefix");
    // An optional without a value is a cancelled input box, which is something other than an
    // emptied text.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("message"); // empty: nothing is sent
    QTest::newRow("prefix, blank, number; OK dials it unchanged")
        << "9" << std::optional<QString>("9 0161 496 0000") << "9 0161 496 0000"
        << "5,1.9 0161 496 0000";
    // The blank between prefix and number stays when the prefix is empty, so the proposed text and
    // the part after "5,1." both begin with it.
    QTest::newRow("no prefix: the text begins with a blank")
        << "" << std::optional<QString>(" 0161 496 0000") << " 0161 496 0000"
        << "5,1. 0161 496 0000";
    // What the operator typed is sent as it stands: the prefix 9 is proposed but not put before
    // the edited number again.
    QTest::newRow("edited text goes as edited")
        << "9" << std::optional<QString>("0700 900123") << "9 0161 496 0000"
        << "5,1.0700 900123";
    QTest::newRow("cancelled: nothing sent") << "9" << std::optional<QString>() << "9 0161 496 0000"
                                             << "";
}

void TestCtForm::dialSendsTheConfirmedText() {
    QFETCH(QString, prefix);
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, proposed);
    QFETCH(QString, message);
    ShellTestBench b;
    b.setTapi("Lines", "1");
    b.setLine(1, "DialPrefix", prefix);
    b.openers.currentProspectTel = [] { return QString("0161 496 0000"); };
    b.form();
    // Lets the start finish, so that its messages are already counted in before and the click
    // alone can change the number.
    b.run();
    const qsizetype before = b.sender.sent.size();
    b.prompts.clear();
    b.prompts.queueInput(answer);
    QTest::mouseClick(b.window(1).BtnDial, Qt::LeftButton);
    // The recorded prompt ends with the text the box proposed, so the proposal is checked apart
    // from the answer that was queued.
    QCOMPARE(b.prompts.texts(), QStringList{"Dial|Number|" + proposed});
    if (message.isEmpty()) {
        QCOMPARE(b.sender.sent.size(), before);
    } else {
        QCOMPARE(b.sender.sent.size(), before + 1);
        QCOMPARE(b.sender.sent.last(), message);
    }
}

void TestCtForm::findCallerIdShowsOnThisTerminal() {
    ShellTestBench b;
    b.setTapi("Lines", "1");
    b.form();
    b.run();
    TCtForm &w = b.window(1);
    const qsizetype sent = b.sender.sent.size();
    // No caller yet: "No Record", shown here only.
    w.FindCallerID1->trigger();
    b.run();
    QCOMPARE(w.ListBox1->currentIndex().data().toString(), "No Record");
    // An ordinary status text would have gone out as a 12,1. message; the same count as before
    // shows that this one stayed on the terminal.
    QCOMPARE(b.sender.sent.size(), sent);
}

// Texts that arrive together are all listed and the newest is selected; the list keeps the
// newest texts only, while the line keeps every one for a workstation's status request.
void TestCtForm::statusListKeepsTheNewest() {
    ShellTestBench b;
    b.setTapi("Lines", "1");
    b.form();
    b.run();
    TCtForm &w = b.window(1);
    // Takes out the texts of the start, so that Text 1 is the first one the list and the
    // controller hold.
    b.switchboard().clearStatusList(1);
    const int texts = LineStatusModel::DefaultLimit + 50;
    for (int i = 1; i <= texts; ++i)
        b.switchboard().ShowStatusText(1, QStringLiteral("Text %1").arg(i));
    b.run();
    QCOMPARE(w.ListBox1->model()->rowCount(), LineStatusModel::DefaultLimit);
    // With limit L there are L + 50 texts, so the first 50 have gone and row 0 is Text 51: L + 50
    // - L + 1.
    QCOMPARE(w.statusModel().text(0),
             QStringLiteral("Text %1").arg(texts - LineStatusModel::DefaultLimit + 1));
    QCOMPARE(w.ListBox1->currentIndex().row(), LineStatusModel::DefaultLimit - 1);
    QCOMPARE(w.ListBox1->currentIndex().data().toString(), QStringLiteral("Text %1").arg(texts));
    QCOMPARE(w.controller().statusList().size(), texts);
    QCOMPARE(b.switchboard().lastStatusText(1), QStringLiteral("Text %1").arg(texts));
}

// The operator moves through the status list with the keys and opens the line's menu on it.
void TestCtForm::statusListTakesKeysAndOpensTheMenu() {
    ShellTestBench b;
    b.setTapi("Lines", "1");
    TMainForm &f = b.form();
    b.run();
    TCtForm &w = b.window(1);
    b.switchboard().clearStatusList(1);
    for (int i = 1; i <= 10; ++i)
        b.switchboard().ShowStatusText(1, QStringLiteral("Text %1").arg(i));
    b.run();
    // A widget has the keyboard focus only while its window is the active one, so the window must
    // be active before hasFocus() can hold.
    QApplication::setActiveWindow(&f);
    QVERIFY(QTest::qWaitForWindowActive(&f));
    w.ListBox1->setFocus();
    QVERIFY(w.ListBox1->hasFocus());
    // After the batch Text 10 is selected as the newest, and two steps up lead to Text 8.
    QTest::keyClick(w.ListBox1, Qt::Key_Up);
    QTest::keyClick(w.ListBox1, Qt::Key_Up);
    QCOMPARE(w.ListBox1->currentIndex().data().toString(), "Text 8");
    QTest::keyClick(w.ListBox1, Qt::Key_Home);
    QCOMPARE(w.ListBox1->currentIndex().data().toString(), "Text 1");
    // The first row is in view again.
    QVERIFY(w.ListBox1->viewport()->rect().contains(
        w.ListBox1->visualRect(w.ListBox1->currentIndex())));
    // A new text is selected and scrolled to, wherever the operator was.
    b.switchboard().ShowStatusText(1, QStringLiteral("Text 11"));
    b.run();
    QCOMPARE(w.ListBox1->currentIndex().data().toString(), "Text 11");
    QVERIFY(w.ListBox1->viewport()->rect().contains(
        w.ListBox1->visualRect(w.ListBox1->currentIndex())));
    QVERIFY(!w.PopupMenu->isVisible());
    // Sent to the viewport, since that is the widget which lies under the mouse in an item view.
    // The event carries the same point twice, local to the viewport and on the screen.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 5),
                           w.ListBox1->viewport()->mapToGlobal(QPoint(20, 5)));
    QApplication::sendEvent(w.ListBox1->viewport(), &menu);
    QVERIFY(w.PopupMenu->isVisible());
    w.PopupMenu->hide();
}

void TestCtForm::simulatedTelephoneOnlyForASimulatedLine_data() {
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("reachable");
    // An empty device name leaves Line1Device unset, and the line then has the simulated device.
    QTest::newRow("main terminal, simulated line") << true << "" << true;
    QTest::newRow("main terminal, another device") << true << "Quiet Modem" << false;
    QTest::newRow("workstation: the device lives elsewhere") << false << "" << false;
}

void TestCtForm::simulatedTelephoneOnlyForASimulatedLine() {
    QFETCH(bool, server);
    QFETCH(QString, device);
    QFETCH(bool, reachable);
    ShellTestBench b;
    // Registered before form(), where the line gets its device by name; the name here and in the
    // data row must be the same.
    b.devices.add("Quiet Modem", [](Clock &) { return std::make_unique<QuietDevice>(); });
    b.setTapi("Server", server ? "True" : "False");
    b.setTapi("Lines", "1");
    if (!device.isEmpty())
        b.setTapi("Line1Device", device);
    b.sender.answer = [](const QString &text) { return text == "1" ? "2,1" : QString(); };
    b.form();
    TCtForm &w = b.window(1);
    QCOMPARE(w.SimulatedTelephone1->isVisible(), reachable);
    QCOMPARE(w.SimulatedTelephone1->isEnabled(), reachable);
    QCOMPARE(w.SimulatedTelephone1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    // Called directly, because trigger() does nothing on a disabled action. In the two unreachable
    // rows the handler itself must keep the telephone closed.
    w.SimulatedTelephone1Click();
    QCOMPARE(w.simulatedTelephone() != nullptr, reachable);
    if (reachable) {
        QVERIFY(w.simulatedTelephone()->isVisible());
        // The same window each time.
        SimulatedTelephone *first = w.simulatedTelephone();
        w.SimulatedTelephone1->trigger();
        QCOMPARE(w.simulatedTelephone(), first);
    }
}

// The line windows are docked at the start; Ctrl+T reaches the first line's telephone at once,
// and the menu's access keys are all different.
void TestCtForm::ctrlTOpensTheTelephoneRightAfterTheStart() {
    ShellTestBench b;
    b.setTapi("Lines", "2");
    TMainForm &f = b.form();
    QApplication::setActiveWindow(&f);
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(b.window(1).simulatedTelephone());
    QVERIFY(b.window(1).simulatedTelephone()->isVisible());
    QVERIFY(!b.window(2).simulatedTelephone());
    QList<QChar> keys;
    for (QAction *action : b.window(1).PopupMenu->actions()) {
        const QString text = action->text();
        const qsizetype at = text.indexOf(u'&');
        if (action->isSeparator() || at < 0 || at + 1 >= text.size())
            continue;
        const QChar key = text.at(at + 1).toLower();
        QVERIFY2(!keys.contains(key), qPrintable(text));
        keys.append(key);
    }
}

void TestCtForm::readableOnAnyPalette_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette: the designed navy") << false;
    QTest::newRow("dark palette") << true;
}

// The line number, the dock site's caption and the buttons' pictures show on a light palette
// and on a dark one; on a light one the number keeps its designed navy.
void TestCtForm::readableOnAnyPalette() {
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QPalette palette = before;
    if (dark) {
        for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
            palette.setColor(role, QColor(0x35, 0x35, 0x35));
        for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(role, QColor(0xee, 0xee, 0xee));
        palette.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    }
    QApplication::setPalette(palette);
    ShellTestBench b;
    b.setTapi("Lines", "1");
    b.form();
    TCtForm &w = b.window(1);
    const QColor window = w.palette().color(QPalette::Window);
    const QColor number = w.LblLineNo->palette().color(QPalette::WindowText);
    QVERIFY2(ReadableColours::contrast(number, window) >= 3, qPrintable(number.name()));
    if (!dark)
        QCOMPARE(number, QColor(Qt::darkBlue));
    QLabel *siteCaption = w.dockSite()->findChild<QLabel *>();
    QVERIFY(siteCaption);
    const QColor caption = siteCaption->palette().color(QPalette::WindowText);
    if (!dark)
        QCOMPARE(caption, QColor(Qt::darkCyan));
    QVERIFY2(ReadableColours::contrast(caption, window) >= 3, qPrintable(caption.name()));
    // The stop picture is one colour: the average of its opaque pixels.
    const QImage stop =
        w.BtnStopWave->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    double r = 0, g = 0, bl = 0, n = 0;
    for (int y = 0; y < stop.height(); ++y)
        for (int x = 0; x < stop.width(); ++x)
            if (const QColor c = stop.pixelColor(x, y); c.alphaF() >= 0.5) {
                r += c.redF();
                g += c.greenF();
                bl += c.blueF();
                ++n;
            }
    QVERIFY(n > 0);
    const QColor ink = QColor::fromRgbF(float(r / n), float(g / n), float(bl / n));
    QVERIFY2(ReadableColours::contrast(ink, w.palette().color(QPalette::Button)) >= 2,
             qPrintable(ink.name()));
}

QTEST_MAIN(TestCtForm)
#include "tst_ctform.moc"
