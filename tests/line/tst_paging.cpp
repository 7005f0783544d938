#include "LineTestBench.h"

#include "config/PagingList.h"

// Message paging: a saved message makes the line dial the pager at the end of the call; the
// paged person hears the waiting messages newest first, cancels, or lets the offer time out.
class TestPaging : public QObject {
    Q_OBJECT
private slots:
    void page_data();
    void page();
    void noArmingWhileAPageRuns_data();
    void noArmingWhileAPageRuns();
    void failedPageLeavesNoTimerRunning();
};

void TestPaging::page_data() {
    QTest::addColumn<bool>("playPagingWave");
    QTest::addColumn<QString>("key");    // pressed 6 s after the paged person answers
    QTest::addColumn<QString>("before"); // "", "empty list", "lose m2"
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<QStringList>("lastTexts");
    QTest::addColumn<CallPhase>("phase"); // once the line has finished with the offer

    const QStringList three{"Call1  0161.wav", "Beep.wav", "m2.wav",  "Beep.wav",
                            "m1.wav",          "Beep.wav", "Beep.wav"};
    QTest::newRow("three messages play 3, 2, 1, then the PINs")
        << false << "*"
        << "" << three
        << QStringList{"Paging...", "Playing Voice Mail: %3", "Playing Voice Mail: %2",
                       "Playing Voice Mail: %1", "Completed Voice Mail. Waiting for PIN Option"}
        << CallPhase::phMailboxPin;
    QTest::newRow("paging prompt first")
        << true << "*"
        << "" << QStringList{"Paging.wav"} + three
        << QStringList{"Playing Paging.wav", "Playing Voice Mail: %3"} << CallPhase::phMailboxPin;
    QTest::newRow("a message gone since it was listed is skipped")
        << false << "*"
        << "lose m2" << QStringList{"Call1  0161.wav", "Beep.wav", "m1.wav", "Beep.wav", "Beep.wav"}
        << QStringList{"Playing Voice Mail: %1", "Completed Voice Mail. Waiting for PIN Option"}
        << CallPhase::phMailboxPin;
    // Nothing to offer: the call ends as the offer's time-out ends it, not held for ever.
    QTest::newRow("count 0: nothing plays and the call ends")
        << false << "*"
        << "empty list" << QStringList{}
        << QStringList{"Paging...", "Time Out. Voice Mail Cancelled", "Hanging Up"}
        << CallPhase::phIdle;
    QTest::newRow("# cancels") << false << "#"
                               << "" << QStringList{}
                               << QStringList{"Voice Mail Cancelled Remotely", "Hanging Up"}
                               << CallPhase::phIdle;
    QTest::newRow("no key within 30 seconds")
        << false << ""
        << "" << QStringList{} << QStringList{"Time Out. Voice Mail Cancelled", "Hanging Up"}
        << CallPhase::phIdle;
}

void TestPaging::page() {
    QFETCH(bool, playPagingWave);
    QFETCH(QString, key);
    QFETCH(QString, before);
    QFETCH(QStringList, heard);
    QFETCH(QStringList, lastTexts);
    QFETCH(CallPhase, phase);

    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("MsgPaging", "True");
    bench.setLine("DialPrefix", "9");
    bench.setLine("PageNumber", "0700 900123");
    bench.setLine("PlayPagingWave", playPagingWave ? "True" : "False");
    // Two messages still listed from earlier calls.
    const std::vector<qint16> second(8000, 3000);
    PagingList list(bench.path("PageMsg.ini"));
    for (const QString name : {"m1.wav", "m2.wav"}) {
        WaveFile::write(bench.path("MsgIn/" + name), second, 8000, 16);
        list.appendMessage(bench.path("MsgIn/" + name));
    }
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());

    // What the paged person does, from the clock, since the offer waits inside its handler.
    QStringList prompts;
    connect(&bench.caller(), &SimulatedCaller::heard, [&](const QString &text) {
        if (text.startsWith("You hear "))
            prompts << text.mid(9);
        else if (text.startsWith("Your telephone rings"))
            bench.clock.startTimer(1000, [&] { bench.caller().answer(); });
        else if (text == "You answered the line's call" && !key.isEmpty())
            bench.clock.startTimer(6000, [&] { bench.caller().pressKey(key.at(0)); });
    });

    // A caller leaves a message for option 3; silence ends the recording and the call.
    QVERIFY(bench.caller().ring("0161"));
    QVERIFY(
        bench.runUntil([&] { return line.phase() == CallPhase::phHolding && line.timerActive(); }));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil([&] { return line.mailWaiting(); }));
    QCOMPARE(list.count(), 3);
    if (before == "empty list")
        QVERIFY(QFile::remove(list.filePath()));
    else if (before == "lose m2")
        QVERIFY(QFile::remove(bench.path("MsgIn/m2.wav")));
    prompts.clear();

    QStringList expected;
    for (QString text : lastTexts)
        expected << text.replace("%3", bench.path("MsgIn/Call1  0161.wav"))
                        .replace("%2", bench.path("MsgIn/m2.wav"))
                        .replace("%1", bench.path("MsgIn/m1.wav"));

    // Instead of re-arming, the line dials the pager.
    QVERIFY(bench.runUntil([&] { return bench.shown[1].contains("Paging: 9 0700 900123"); }));
    QCOMPARE(bench.device().CurrentNumber(), "9 0700 900123");
    QVERIFY(bench.runUntil(
        [&] { return line.phase() == phase && bench.shown[1].contains(expected.last()); }, 120000));
    bench.clock.advance(40000);
    QCOMPARE(line.phase(), phase);
    QCOMPARE(prompts, heard);

    const QStringList &shown = bench.shown[1];
    qsizetype at = shown.indexOf(expected.first());
    QVERIFY2(at >= 0, qPrintable(shown.join(" | ")));
    for (const QString &text : expected) {
        at = shown.indexOf(text, at);
        QVERIFY2(at >= 0, qPrintable(text));
    }
    QVERIFY(!shown.contains("Completed Voice Mail") || phase == CallPhase::phMailboxPin);
    QVERIFY(!line.mailWaiting());

    // Playing leaves the list as it was; once the call ends no new page follows.
    if (before != "empty list")
        QCOMPARE(list.count(), 3);
    if (bench.device().CallState() != Tapi::StateIdle)
        bench.caller().hangUp();
    QVERIFY(bench.waitForArmed(1, 10000));
    QCOMPARE(shown.filter("Paging: ").size(), 1);
}

void TestPaging::noArmingWhileAPageRuns_data() {
    QTest::addColumn<SimulatedCaller::DialOutcome>("outcome");
    QTest::addColumn<bool>("stillWaiting"); // messages still waiting once the line is armed
    QTest::newRow("answered and cancelled") << SimulatedCaller::DialOutcome::Answer << false;
    QTest::newRow("busy at every attempt") << SimulatedCaller::DialOutcome::Busy << true;
    QTest::newRow("not answered") << SimulatedCaller::DialOutcome::NoAnswer << true;
}

// The drop ahead of the page must not arm the line while the pager is called: arming would
// wait through the paged call (or arm between the page's retries). A page that fails ends in
// the device's failure after its own attempts, which arms the line with the messages still
// waiting; the line does not page again from each attempt's disconnect.
void TestPaging::noArmingWhileAPageRuns() {
    QFETCH(SimulatedCaller::DialOutcome, outcome);
    QFETCH(bool, stillWaiting);

    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("MsgPaging", "True");
    bench.setLine("PageNumber", "0700 900123");
    bench.setTapi("DialAttempts", "2");
    bench.setTapi("RetryWait", "20");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QStringList armedIn;
    connect(&line, &LineController::messageHandling, [&](int message, CallPhase phase) {
        if (message == LM_ARM_ANSWER)
            armedIn << QString::number(int(phase));
    });
    bench.caller().setDialOutcome(outcome);
    connect(&bench.caller(), &SimulatedCaller::heard, [&](const QString &text) {
        if (text == "You answered the line's call")
            bench.clock.startTimer(3000, [&] { bench.caller().pressKey('#'); });
    });

    QVERIFY(bench.caller().ring("0161"));
    QVERIFY(
        bench.runUntil([&] { return line.phase() == CallPhase::phHolding && line.timerActive(); }));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil([&] { return line.mailWaiting(); }));
    armedIn.clear();
    QVERIFY(bench.runUntil([&] { return bench.shown[1].contains("Paging:  0700 900123"); }));
    QVERIFY2(bench.waitForArmed(1, 300000), qPrintable(bench.shown[1].join(" | ")));
    QCOMPARE(line.mailWaiting(), stillWaiting);
    // Armed once, after the page had ended.
    QCOMPARE(armedIn.size(), 1);
    QVERIFY(armedIn.first() != QString::number(int(CallPhase::phPaging)));
    QCOMPARE(bench.shown[1].filter("Paging: ").size(), 1);
}

// A page that nobody answers fails like a call the line did not cause, which starts the call
// time-out; once the line is armed again that timer must be gone, or it hangs up the next
// caller before the answer and pages again.
void TestPaging::failedPageLeavesNoTimerRunning() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("MsgPaging", "True");
    bench.setLine("PageNumber", "0700 900123");
    bench.setLine("TimeOut", "1");
    bench.setLine("Ring", "8");
    bench.setTapi("DialAttempts", "1");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    bench.caller().setDialOutcome(SimulatedCaller::DialOutcome::NoAnswer);

    QVERIFY(bench.caller().ring("0161"));
    QVERIFY(bench.runUntil(
        [&] { return line.phase() == CallPhase::phHolding && line.timerActive(); }, 120000));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil([&] { return line.mailWaiting(); }));
    QVERIFY(bench.runUntil([&] { return bench.shown[1].contains("Paging:  0700 900123"); }));
    QVERIFY(bench.waitForArmed(1, 300000));
    QVERIFY(line.mailWaiting());
    QVERIFY(!line.anyTimerActive());

    // 40 s later a caller rings eight times and is answered with the greeting.
    bench.clock.advance(40000);
    QVERIFY(bench.ringAndAnswer("0162"));
    QCOMPARE(bench.playing(), "Greeting.wav");
    QCOMPARE(bench.caller().call(), SimulatedCaller::Call::Talking);
    QCOMPARE(bench.shown[1].filter("Paging: ").size(), 1);
}

QTEST_GUILESS_MAIN(TestPaging)
#include "tst_paging.moc"
