#include "ShellTestBench.h"

#include "line/ui/DockSite.h"

#include <QAction>

class TestCtForm : public QObject {
    Q_OBJECT
private slots:
    void dockingHeights();
    void pickUpWhileNothingPlays();
    void workstationButtonsSendCommands_data();
    void workstationButtonsSendCommands();
    void workstationDeviceToolsRefused();
    void popUpOnRingIsOneFlag();
};

void TestCtForm::dockingHeights() {
    ShellTestBench b;
    b.setTapi("Lines", "3");
    b.setTapi("DockWindows", "False");
    b.form();
    TCtForm &host = b.window(3);
    const int bar = host.Panel1->sizeHint().height();
    QCOMPARE(host.clientHeight(), bar + TCtForm::ListHeight + 12);
    QCOMPARE(host.width(), 310);
    const int start = host.clientHeight();
    QVERIFY(host.dockSite()->dock(&b.window(1)));
    QCOMPARE(host.clientHeight(), start + 92);
    QVERIFY(host.dockSite()->dock(&b.window(2)));
    QCOMPARE(host.clientHeight(), start + 184);
    QCOMPARE(host.height(), start + 184);
    // Taking one out resets the height while the other stays.
    host.dockSite()->undock(&b.window(1), &b.form(), QRect(10, 10, 310, 100));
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
    QCOMPARE(w.ListBox1->count(), 1);
    QCOMPARE(w.ListBox1->currentItem()->text(), "Wave/Music Stopped");
    QVERIFY(b.sender.sent.contains("12,1.Wave/Music Stopped"));
}

void TestCtForm::workstationButtonsSendCommands_data() {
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
    QVERIFY(w.ListBox1->count() == 0);
}

void TestCtForm::workstationDeviceToolsRefused() {
    ShellTestBench b;
    b.setTapi("Server", "False");
    b.sender.answer = [](const QString &text) { return text == "1" ? "2,1" : QString(); };
    b.form();
    TCtForm &w = b.window(1);
    QVERIFY(!w.LineDeviceTools1->isEnabled());
    b.prompts.clear();
    w.LineDeviceTools1Click();
    QCOMPARE(b.prompts.texts(),
             QStringList{"Option Not vaild on Workstation Terminal - Use Terminal with comms "
                         "device attached"});
    QCOMPARE(b.tapi("Line1Device"), "<absent>");
}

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
}

QTEST_MAIN(TestCtForm)
#include "tst_ctform.moc"
