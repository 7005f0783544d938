/*
 * Plays a caller against one simulated telephone line and checks what each key does to the prompt,
 * the call phase and the timers. Each test makes its own LineTestBench; startCall writes the
 * settings, adds the line, waits until it is armed and lets the caller ring in, and reach then
 * carries the call to a named moment. The failed-search test does that set-up by hand because it
 * brings its own prospects table. Waiting is done by moving the bench's clock, so pauses of
 * seconds or minutes are checked by exact amounts of simulated time. Tests with a _data slot run
 * once per row of that table.
 */
#include "LineTestBench.h"

// The keypad menu of one line: the key table by phase, the PIN filter on option 2, the canvass
// filter and the operator's transfers.
class TestLineKeypad : public QObject {
    Q_OBJECT
private slots:
    void keyTable_data();
    void keyTable();
    void mailboxPinEntry_data();
    void mailboxPinEntry();
    void optionWithBusyBeforeMusic();
    void pinFilter_data();
    void pinFilter();
    void pinTimeoutIsNotRestartedByDigits();
    void failedPinSearchMovesNothing();
    void transfers_data();
    void transfers();
};

namespace {
// Runs line 1 to the point named by `at`: "Greeting.wav" (that prompt playing) or
// "after Hold.wav" (that prompt has played and the five-second pause runs).
bool reach(LineTestBench &bench, const QString &at) {
    // A plain prompt name returns while the prompt is still playing, so the next key interrupts
    // it.
    if (!at.startsWith("after "))
        return bench.waitForPrompt(at);
    // Skips the six characters of "after ", so "after Hold.wav" waits for "Hold.wav".
    const QString prompt = at.mid(6);
    // Silence alone would not prove that the pause has begun. The running timer is needed too, or
    // a key could land before there is a timer for it to stop.
    return bench.waitForPrompt(prompt) &&
           bench.runUntil([&] { return bench.playing().isEmpty() && bench.line().timerActive(); });
}

// A failed QVERIFY in here returns from this function only, not from the test. Callers therefore
// look at QTest::currentTestFailed() straight afterwards, or they would go on with a call that was
// never answered.
void startCall(LineTestBench &bench, const QStringList &settings, bool openHours) {
    bench.setLine("AutoAnswer", "True");
    // Splits at the first '=' and keeps the whole remainder as the value: "UsePin=True" sets
    // UsePin to True, and a value could itself hold an '='.
    for (const QString &s : settings)
        bench.setLine(s.section('=', 0, 0), s.section('=', 1));
    // The clock is moved before the line is added, so the call both arrives and is answered out of
    // hours. The date is a Monday, which leaves the hour, 20:00, as the reason and not a weekend.
    if (!openHours)
        bench.clock.setDateTime(QDateTime(QDate(2026, 12, 21), QTime(20, 0)));
    bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
}
} // namespace

// A row gives the settings that differ from the bench's own, the moment to reach and the keys to
// press there, then the prompt and phase expected shortly after the last key.
void TestLineKeypad::keyTable_data() {
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("openHours");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("thenPlaying"); // empty: silence
    QTest::addColumn<CallPhase>("phase");

    const QStringList none;
    QTest::newRow("1 stops the greeting, option 1 plays") << none << true << "Greeting.wav"
                                                          << "1"
                                                          << "Option1.wav" << CallPhase::phHolding;
    QTest::newRow("* at the menu replays the options") << none << true << "Greeting.wav"
                                                       << "*"
                                                       << "Options.wav" << CallPhase::phMenu;
    QTest::newRow("# at the menu asks for a mailbox PIN") << none << true << "Greeting.wav"
                                                          << "#"
                                                          << "" << CallPhase::phMailboxPin;
    QTest::newRow("2 without UsePin is an option like the others")
        << none << true << "Greeting.wav"
        << "2"
        << "Option2.wav" << CallPhase::phHolding;
    QTest::newRow("9 without the canvass filter is an option like the others")
        << none << true << "Greeting.wav"
        << "9"
        << "Option9.wav" << CallPhase::phHolding;
    // The same key as in the row above with one setting changed: the phase becomes phEnding
    // instead of phHolding, so the filter decides the outcome and not the key alone.
    QTest::newRow("9 with the canvass filter turns the caller away")
        << QStringList{"ExcludeCanvassCalls=True"} << true << "Greeting.wav"
        << "9"
        << "NoCanvas.wav" << CallPhase::phEnding;
    QTest::newRow("5 in the hold pause stops the timer only") << none << true << "after Hold.wav"
                                                              << "5"
                                                              << "" << CallPhase::phHolding;
    QTest::newRow("A in the menu pause stops the timer only")
        << none << true << "after Greeting.wav"
        << "A"
        << "" << CallPhase::phMenu;
    QTest::newRow("* in the hold pause records a message") << none << true << "after Hold.wav"
                                                           << "*"
                                                           << "" << CallPhase::phRecording;
    QTest::newRow("* on hold without AcceptMsg only stops the prompt")
        << QStringList{"AcceptMsg=False"} << true << "Hold.wav"
        << "*"
        << "Music.wav" << CallPhase::phHolding;
    QTest::newRow("a key ends a waiting caller's music, the next prompt follows")
        << none << true << "Music.wav"
        << "5"
        << "BusyMsg.wav" << CallPhase::phHolding;
    QTest::newRow("* out of hours records a message") << none << false << "OutOfHrs.wav"
                                                      << "*"
                                                      << "" << CallPhase::phRecording;
    // The key still stops the prompt, but the phase stays phOutOfHours: with the setting off no
    // recording starts.
    QTest::newRow("* out of hours without AcceptCallOutofHrs")
        << QStringList{"AcceptCallOutofHrs=False"} << false << "OutOfHrs.wav"
        << "*"
        << "" << CallPhase::phOutOfHours;
    QTest::newRow("# out of hours asks for a mailbox PIN") << none << false << "OutOfHrs.wav"
                                                           << "#"
                                                           << "" << CallPhase::phMailboxPin;
    // The first * starts the recording, as in the hold pause row; 1, 2, 3 and # then arrive during
    // it and must leave the phase at phRecording.
    QTest::newRow("digits while recording do nothing") << none << true << "after Hold.wav"
                                                       << "*123#"
                                                       << "" << CallPhase::phRecording;
}

void TestLineKeypad::keyTable() {
    QFETCH(QStringList, settings);
    QFETCH(bool, openHours);
    QFETCH(QString, at);
    QFETCH(QString, keys);
    QFETCH(QString, thenPlaying);
    QFETCH(CallPhase, phase);

    LineTestBench bench;
    startCall(bench, settings, openHours);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(reach(bench, at));
    // Each key is followed by 10 ms and the last by another 100 ms, so the expected prompt has to
    // start within 110 ms. That is far less than the five-second pause, so a prompt seen here
    // comes from the key and not from the timer running out.
    for (const QChar key : keys) {
        QVERIFY(bench.caller().pressKey(key));
        bench.clock.advance(10);
    }
    bench.clock.advance(100);
    QCOMPARE(bench.playing(), thenPlaying);
    QCOMPARE(bench.line().phase(), phase);
    // Every key stops the five-second timer: the stopped prompt's end starts no new one in
    // the menu, and a key in a pause leaves the call silent.
    if ((phase == CallPhase::phMenu || phase == CallPhase::phHolding) && thenPlaying.isEmpty()) {
        QVERIFY(!bench.line().timerActive());
        // A minute is twelve times the five-second pause, so a timer that was missed or started
        // again would have moved the call on by now.
        bench.clock.advance(60000);
        QVERIFY(bench.playing().isEmpty());
        QCOMPARE(bench.line().phase(), phase);
    }
    // One row has these keys. Choosing an option from the first greeting stores the digit and puts
    // menuRound at 2, and the option prompt plays with no pause timer beside it.
    if (keys == "1") {
        QCOMPARE(bench.line().optionDigit(), QChar('1'));
        QCOMPARE(bench.line().menuRound(), 2);
        QVERIFY(!bench.line().timerActive());
    }
    // The phase singles out the row where * meets the menu, since * elsewhere records or stops a
    // prompt. Replaying the options sets menuRound back to 0, and the call must then take its
    // usual course: the pause after the options, then the hold prompt.
    if (keys == "*" && phase == CallPhase::phMenu) {
        QCOMPARE(bench.line().menuRound(), 0);
        QVERIFY(bench.runUntil([&] { return bench.line().timerActive(); }));
        QVERIFY(bench.waitForPrompt("Hold.wav"));
    }
}

void TestLineKeypad::mailboxPinEntry_data() {
    QTest::addColumn<bool>("openHours");
    QTest::addColumn<QString>("at");
    QTest::newRow("at the menu") << true << "Greeting.wav";
    QTest::newRow("out of hours") << false << "OutOfHrs.wav";
}

void TestLineKeypad::mailboxPinEntry() {
    QFETCH(bool, openHours);
    QFETCH(QString, at);
    LineTestBench bench;
    startCall(bench, {}, openHours);
    if (QTest::currentTestFailed())
        return;
    // The digits are copied while LM_MAILBOX_PIN is being handled, because a look after the last
    // key would show whatever the line had left there by then.
    QString digitsAtCheck;
    connect(&bench.line(), &LineController::messageHandling, [&](int message, CallPhase) {
        if (message == LM_MAILBOX_PIN)
            digitsAtCheck = bench.line().mailboxPinDigits();
    });
    QVERIFY(reach(bench, at));
    // The first # opens the entry and is not part of it, the second counts as a typed character,
    // and * closes it: "#12#3*" gives "12#3".
    for (const QChar key : QString("#12#3*")) {
        QVERIFY(bench.caller().pressKey(key));
        bench.clock.advance(10);
    }
    QCOMPARE(digitsAtCheck, QString("12#3"));
}

// With AcceptMsgBeforeMusic on, an option leads to the busy message. The display has to name what
// is really playing; contains() on the list compares whole texts, so the option text must not
// appear as an entry of its own.
void TestLineKeypad::optionWithBusyBeforeMusic() {
    LineTestBench bench;
    startCall(bench, {"AcceptMsgBeforeMusic=True"}, true);
    QVERIFY(bench.caller().pressKey('3'));
    QVERIFY(bench.waitForPrompt("BusyMsg.wav"));
    bench.clock.advance(100);
    QVERIFY(bench.shown[1].contains("Playing Busy Msg"));
    QVERIFY(!bench.shown[1].contains("Playing Option Msg: Option#3"));
}

void TestLineKeypad::pinFilter_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("duringPrompt"); // typed while the PIN request still plays
    QTest::addColumn<bool>("callerKnown");  // the caller ID lookup already named the company
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<QString>("company");

    QTest::newRow("valid PIN") << "4321*" << false << false << true << "Pin Co";
    QTest::newRow("valid PIN typed during the request")
        << "4321*" << true << false << true << "Pin Co";
    QTest::newRow("valid PIN, caller already named")
        << "4321*" << false << true << true << "Caller Co";
    QTest::newRow("unknown PIN") << "999*" << false << false << false << "";
    // 432 is the beginning of the stored PIN 4321. Turning it away shows that the search wants the
    // whole PIN and does not settle for a matching start.
    QTest::newRow("part of a PIN") << "432*" << false << false << false << "";
    QTest::newRow("empty PIN") << "*" << false << false << false << "";
    // The digits are right but are never closed with *, so the PIN is not accepted and the time
    // limit rejects the caller.
    QTest::newRow("no * within 12 seconds") << "4321" << false << false << false << "";
}

void TestLineKeypad::pinFilter() {
    QFETCH(QString, keys);
    QFETCH(bool, duringPrompt);
    QFETCH(bool, callerKnown);
    QFETCH(bool, admitted);
    QFETCH(QString, company);

    LineTestBench bench;
    // The two companies can be told apart by how they are found: Pin Co has another telephone
    // number, so the PIN must lead to it, while Caller Co has the caller's own number and no PIN.
    bench.addCompany("Pin Co", "09999999999", "4321");
    bench.addCompany("Caller Co", "01614960000");
    QStringList settings{"UsePin=True"};
    if (callerKnown)
        settings << "AutoCID=True";
    startCall(bench, settings, true);
    if (QTest::currentTestFailed())
        return;
    LineController &line = bench.line();
    Table &table = bench.data().TblData();
    // Puts the table on an index chosen by the test, so that the check at the end can tell whether
    // the PIN search restored the order it found.
    table.setIndexName("CityNx");
    const int bookmarksBefore = bench.bookmarks;

    QVERIFY(bench.caller().pressKey('2'));
    QVERIFY(bench.waitForPrompt("ReqPin.wav"));
    QCOMPARE(line.phase(), CallPhase::phPinEntry);
    // The other rows wait for the request to end and the PIN timer to start, then one second more.
    // Rows with duringPrompt type over the request, whose digits must count just the same.
    if (!duringPrompt) {
        QVERIFY(bench.runUntil([&] { return line.pinTimerActive(); }));
        bench.clock.advance(1000);
    }
    for (const QChar key : keys) {
        QVERIFY(bench.caller().pressKey(key));
        bench.clock.advance(200);
    }
    if (admitted) {
        // Admission moves the table to the company that owns the PIN, even in the row where the
        // caller is already named. That row keeps "Caller Co" as callerCompany, so table position
        // and caller name are separate results.
        QVERIFY(bench.waitForPrompt("Hold.wav", 1, 20000));
        QCOMPARE(line.phase(), CallPhase::phHolding);
        QCOMPARE(table.field("Company").asString(), QString("Pin Co"));
        QVERIFY(bench.bookmarks > bookmarksBefore);
    } else {
        // The 20-second allowance covers the row that must first sit out the 12-second limit.
        // After the rejection the line hangs up and has to be armed again for the next call.
        QVERIFY(bench.waitForPrompt("InvalPIN.wav", 1, 20000));
        QCOMPARE(line.phase(), CallPhase::phEnding);
        QVERIFY(bench.runUntil([&] { return bench.caller().call() == SimulatedCaller::Call::Idle; },
                               10000));
        QVERIFY(bench.waitForArmed(1, 5000));
    }
    bench.clock.advance(100);
    QCOMPARE(table.indexName(), QString("CityNx"));
    QCOMPARE(line.callerCompany(), callerKnown ? QString("Caller Co") : company);
    // The company is announced only when the PIN found it.
    QCOMPARE(bench.shown[1].count("Pin Co"), admitted && !callerKnown ? 1 : 0);
    QCOMPARE(bench.shown[1].count("Playing Invalid PIN"), admitted ? 0 : 1);
}

// Digits come at 2, 4, 6, 8 and 10 seconds after the request. A limit counted from the request
// ends at 12 seconds; one restarted by each digit would end at about 22, which the wait still
// allows but the upper bound of 12.1 seconds refuses.
void TestLineKeypad::pinTimeoutIsNotRestartedByDigits() {
    LineTestBench bench;
    startCall(bench, {"UsePin=True"}, true);
    LineController &line = bench.line();
    QVERIFY(bench.caller().pressKey('2'));
    QVERIFY(bench.waitForPrompt("ReqPin.wav"));
    QVERIFY(bench.runUntil([&] { return line.pinTimerActive(); }));
    const qint64 requestEnded = bench.clock.nowMs();
    for (int i = 0; i < 5; ++i) {
        bench.clock.advance(2000);
        QVERIFY(bench.caller().pressKey('7'));
    }
    QVERIFY(bench.waitForPrompt("InvalPIN.wav", 1, 20000));
    const qint64 invalid = bench.clock.nowMs();
    QVERIFY(invalid - requestEnded >= 12000 && invalid - requestEnded < 12100);
}

namespace {
// A prospects table whose search fails, as a damaged table would.
class FailingProspects final : public ProspectsAccess {
public:
    // Counts the calls of showProspect, so the test can see that a failed search brought no record
    // to the screen.
    int shown = 0;
    std::optional<Caller> findByTelephone(const QString &) override {
        throw std::runtime_error("Table is busy");
    }
    std::optional<Caller> findByPin(const QString &) override {
        throw std::runtime_error("Table is busy");
    }
    std::optional<Nearest> nearestByTelephone(const QString &) override {
        throw std::runtime_error("Table is busy");
    }
    void setBookmarkToCurrent() override {}
    void showProspect(qint64) override { ++shown; }
};
} // namespace

void TestLineKeypad::failedPinSearchMovesNothing() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("UsePin", "True");
    FailingProspects prospects;
    // The line is given the failing table here, which startCall has no way to pass on.
    LineController &line = bench.addLine(1, &prospects);
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    QVERIFY(bench.caller().pressKey('2'));
    QVERIFY(bench.runUntil([&] { return line.pinTimerActive(); }));
    for (const QChar key : QString("12*"))
        QVERIFY(bench.caller().pressKey(key));
    bench.clock.advance(100);
    // The whole list is compared, so the exception's text must reach the operator exactly once and
    // with nothing else beside it.
    QCOMPARE(bench.prompts.texts(), QStringList{"Table is busy"});
    QCOMPARE(prospects.shown, 0);
    // No prompt follows: the call waits for the caller or the time-out.
    bench.clock.advance(60000);
    // The minute is five times the PIN limit, so staying in phPinEntry also shows that no late
    // rejection follows the error.
    QVERIFY(bench.playing().isEmpty());
    QCOMPARE(line.phase(), CallPhase::phPinEntry);
}

// The prompt tells which way the transfer went: with a filter on, the operator's transfer passes
// through it just as the caller's key does.
void TestLineKeypad::transfers_data() {
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("option 2") << QStringList{} << 2 << "Option2.wav";
    QTest::newRow("option 2 through the PIN filter")
        << QStringList{"UsePin=True"} << 2 << "ReqPin.wav";
    QTest::newRow("option 9") << QStringList{} << 9 << "Option9.wav";
    QTest::newRow("option 9 through the canvass filter")
        << QStringList{"ExcludeCanvassCalls=True"} << 9 << "NoCanvas.wav";
}

void TestLineKeypad::transfers() {
    QFETCH(QStringList, settings);
    QFETCH(int, option);
    QFETCH(QString, prompt);
    LineTestBench bench;
    startCall(bench, settings, true);
    if (QTest::currentTestFailed())
        return;
    LineController &line = bench.line();
    // The caller picks option 4 first, so there is a digit that a transfer could overwrite. It
    // must still be 4 at the end, because the transfer is not the caller's choice.
    QVERIFY(bench.caller().pressKey('4'));
    QVERIFY(bench.waitForPrompt("Option4.wav"));
    if (option == 2)
        line.transferToOption2();
    else
        line.transferToOption9();
    QVERIFY(bench.waitForPrompt(prompt, 1, 1000));
    QCOMPARE(line.optionDigit(), QChar('4'));
}

QTEST_GUILESS_MAIN(TestLineKeypad)
#include "tst_linekeypad.moc"
