/*
 * Follows an outgoing call from the number proposed to the user to the moment the device connects
 * or gives up. The input box and the number check are tested directly. The other tests arm a line
 * on a bench, some put it in a call first, then dial and advance the simulated clock while a
 * scripted caller answers, stays busy or doesn't answer. Results are read from the shown texts,
 * the device state and a shared count of dialled calls.
 */
#include "LineTestBench.h"
#include "support/ScriptedPrompts.h"

#include "line/Dialling.h"

// Dialling out: the dial request's input box, and the dial on the main terminal from an armed
// line, from a line in a call, and into an unknown call state.
class TestDialling : public QObject {
    Q_OBJECT
private slots:
    void request_data();
    void request();
    void dial_data();
    void dial();
    void unknownStateAborts();
    void busyNumberIsRetried_data();
    void busyNumberIsRetried();
    void onlyTelephoneNumbersAreDialled_data();
    void onlyTelephoneNumbersAreDialled();
};

void TestDialling::request_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<std::optional<QString>>("sent");
    // An optional without a value stands for a cancelled box, which differs from an entered empty
    // text.
    const std::optional<QString> cancel;
    QTest::newRow("prefix, one blank, the number as stored")
        << "9" << std::optional<QString>("9 0161 496 0000") << "9 0161 496 0000"
        << std::optional<QString>("9 0161 496 0000");
    // The blank is added even after an empty prefix, and it is not trimmed from the proposal or
    // the result.
    QTest::newRow("empty prefix: the text begins with a blank")
        << "" << std::optional<QString>(" 0161 496 0000") << " 0161 496 0000"
        << std::optional<QString>(" 0161 496 0000");
    QTest::newRow("edited text goes unchanged")
        << "9" << std::optional<QString>("  0700 1 ") << "9 0161 496 0000"
        << std::optional<QString>("  0700 1 ");
    QTest::newRow("cancelled") << "9" << cancel << "9 0161 496 0000" << cancel;
}

void TestDialling::request() {
    QFETCH(QString, prefix);
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, proposed);
    QFETCH(std::optional<QString>, sent);
    ScriptedPrompts prompts;
    // The answer must be queued before the request, which returns only once it has one.
    prompts.queueInput(answer);
    QCOMPARE(Dialling::request(prompts, prefix, "0161 496 0000"), sent);
    QCOMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown().first().kind, "input");
    QVERIFY2(prompts.shown().first().text.contains(proposed),
             qPrintable(prompts.shown().first().text));
}

void TestDialling::dial_data() {
    QTest::addColumn<QString>("state"); // "armed", "in a call"
    QTest::newRow("armed and idle: hung up first, no re-arm") << "armed";
    QTest::newRow("in a connected call: ended, then dialled") << "in a call";
}

void TestDialling::dial() {
    QFETCH(QString, state);
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    if (state == "in a call")
        QVERIFY(bench.ringAndAnswer());
    // Collected only from here on, so the hang-up found later belongs to the dial and not to the
    // arming or the earlier call.
    QList<int> handled;
    connect(&line, &LineController::messageHandling,
            [&](int message, CallPhase) { handled << message; });
    line.dialNumber("9 0161 496 0000");
    QCOMPARE(bench.shared.callsDialled(), 1);
    QCOMPARE(bench.device().CurrentNumber(), "9 0161 496 0000");
    QVERIFY(handled.contains(LM_HANG_UP));
    QVERIFY(bench.prompts.shown().isEmpty());
    // The telephone rings; every status event shows, "Dialing..." with the number.
    QVERIFY(bench.runUntil(
        [&] { return bench.caller().call() == SimulatedCaller::Call::BeingCalled; }, 20000));
    QVERIFY(bench.caller().answer());
    // After an answered incoming call the list already holds one "Connected!", so the test waits
    // for the count to rise instead of looking for the text.
    const qsizetype connectedBefore = bench.shown[1].count("Connected!");
    QVERIFY(
        bench.runUntil([&] { return bench.shown[1].count("Connected!") > connectedBefore; }, 5000));
    const QStringList &shown = bench.shown[1];
    QVERIFY(shown.contains("Dialing: 9 0161 496 0000"));
    QVERIFY(!shown.contains("Dialing..."));
    QVERIFY(shown.indexOf("Dialtone detected") < shown.indexOf("Dialing: 9 0161 496 0000"));
    QVERIFY2(shown.contains("Ringback detected"), qPrintable(shown.join(" | ")));
    // An outgoing call: no re-arm during it, no prompts when it connects.
    bench.clock.advance(10000);
    QVERIFY(!line.answerArmed());
    QCOMPARE(bench.playing(), QString());
    QCOMPARE(line.phase(), CallPhase::phIdle);
    // The last thing sent may be of another kind, but if it announces a new call, that call must
    // be an outgoing one.
    QVERIFY(bench.output.sent().last().kind != "NewCallNotice" ||
            bench.output.sent().last().text == "Out");
}

// In this state the line can't tell whether there is a call to end first, so it must stop with one
// message before a number is counted or reaches the device.
void TestDialling::unknownStateAborts() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    bench.device().reportUnknownState();
    bench.clock.advance(10);
    line.dialNumber("123");
    QCOMPARE(bench.prompts.texts(), QStringList{"Tapi State Unknown - Aborting"});
    QCOMPARE(bench.shared.callsDialled(), 0);
    QCOMPARE(bench.device().CurrentNumber(), QString());
}

void TestDialling::busyNumberIsRetried_data() {
    using Outcome = SimulatedCaller::DialOutcome;
    QTest::addColumn<QList<Outcome>>("attempts");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<int>("busyTexts");
    QTest::newRow("busy once, answered at the second attempt")
        << QList<Outcome>{Outcome::Busy, Outcome::Answer} << true << 1;
    QTest::newRow("busy twice, answered at the last attempt")
        << QList<Outcome>{Outcome::Busy, Outcome::Busy, Outcome::Answer} << true << 2;
    QTest::newRow("busy at every attempt: armed after the third")
        << QList<Outcome>{Outcome::Busy, Outcome::Busy, Outcome::Busy} << false << 3;
    // No answer is not retried like a busy number: one outcome is scripted, and the line arms
    // again with no busy text.
    QTest::newRow("not answered: the device gives up, the line is armed")
        << QList<Outcome>{Outcome::NoAnswer} << false << 0;
}

// The device makes the dial's attempts itself: the disconnect of a busy attempt must not hang
// the line up and drop the retries that follow.
void TestDialling::busyNumberIsRetried() {
    QFETCH(QList<SimulatedCaller::DialOutcome>, attempts);
    QFETCH(bool, connects);
    QFETCH(int, busyTexts);
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    // Attempts and waiting time are set before the line is added, so they are in force when its
    // device is set up.
    bench.setTapi("DialAttempts", "3");
    bench.setTapi("RetryWait", "10");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    bench.caller().scriptDialOutcomes(attempts);
    bench.caller().setAnswerAfterRings(1);
    line.dialNumber("9 0161 496 0000");
    // Marks where the texts after the dial begin, so an "Auto Answer Mode" from the first arming
    // is not taken for a new one.
    const qsizetype dialledAt = bench.shown[1].size();
    if (connects) {
        QVERIFY2(bench.runUntil([&] { return bench.device().CallState() == Tapi::StateConnected; },
                                120000),
                 qPrintable(bench.shown[1].join(" | ")));
        // Ten more seconds must not end the call, which would happen if a late disconnect from a
        // busy attempt were applied to it.
        bench.clock.advance(10000);
        QCOMPARE(bench.device().CallState(), int(Tapi::StateConnected));
    } else {
        QVERIFY(bench.waitForArmed(1, 300000));
    }
    const QStringList after = bench.shown[1].mid(dialledAt);
    QCOMPARE(after.count("Called number is busy"), busyTexts);
    // A wait follows a busy attempt only if another attempt is left. Three busy attempts out of
    // three give two waits, and one busy attempt gives one.
    QCOMPARE(after.count("Waiting for retry in 10 seconds"), qMin(busyTexts, 2));
    // Each busy attempt leads to one more dial, up to the three allowed: none busy gives 1, one
    // gives 2, two give 3, and three also give 3.
    QCOMPARE(after.count("Dialing: 9 0161 496 0000"), qMax(1, qMin(busyTexts + 1, 3)));
    // Armed again only once the device has given up.
    QCOMPARE(after.contains("Auto Answer Mode"), !connects);
    if (!connects)
        QVERIFY(after.indexOf("Auto Answer Mode") > after.lastIndexOf("Dialing: 9 0161 496 0000"));
    // Repeated attempts belong to one request, so the count stays at 1 even when the device has
    // dialled three times.
    QCOMPARE(bench.shared.callsDialled(), 1);
}

void TestDialling::onlyTelephoneNumbersAreDialled_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("dialled");
    QTest::newRow("prefix, blank, number") << "9 0161 496 0000" << true;
    QTest::newRow("every dial character") << "+44 (161) 496-0000,,*21#.1" << true;
    // The underscore ends the first hex escape, so that the characters after it are not read as
    // part of its value.
    QTest::newRow("control characters") << QString("0161\x01_\x1b[2J") << false;
    // The length of 9 counts the nul and the four characters after it. Without it the text would
    // end at the nul and become "0161", a valid number.
    QTest::newRow("a nul inside") << QString::fromUtf16(u"0161\0 496", 9) << false;
    QTest::newRow("modem command after the number") << "0161;ATZ" << false;
    QTest::newRow("letters") << "0800 FLOWERS" << false;
    // Blanks, brackets and dashes are permitted characters, but they don't make a number without
    // at least one digit.
    QTest::newRow("no digit at all") << " ()-" << false;
    QTest::newRow("empty") << "" << false;
}

// A DialCommand from the network may carry any bytes; only a number reaches the device, and a
// refused one leaves the line's call alone.
void TestDialling::onlyTelephoneNumbersAreDialled() {
    // Dials while the line is connected, so a refusal can be told apart from a dial that hangs up
    // first and fails afterwards.
    QFETCH(QString, number);
    QFETCH(bool, dialled);
    QCOMPARE(Dialling::isTelephoneNumber(number), dialled);
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());
    QVERIFY(bench.ringAndAnswer());
    int counted = 0;
    connect(&line, &LineController::numberDialled, [&] { ++counted; });
    line.dialNumber(number);
    bench.clock.advance(100);
    QCOMPARE(counted, dialled ? 1 : 0);
    QCOMPARE(bench.shared.callsDialled(), dialled ? 1 : 0);
    // The incoming call leaves the device's number empty, so after a refusal it must still be
    // empty.
    QCOMPARE(bench.device().CurrentNumber(), dialled ? number : QString());
    QCOMPARE(bench.shown[1].contains("Dial refused - not a telephone number"), !dialled);
    if (!dialled) {
        // Checks both ends, because the device could still report a connection while the caller
        // had already been dropped.
        QCOMPARE(bench.device().CallState(), int(Tapi::StateConnected));
        QCOMPARE(bench.caller().call(), SimulatedCaller::Call::Talking);
    }
    QVERIFY(bench.prompts.shown().isEmpty());
}

QTEST_GUILESS_MAIN(TestDialling)
#include "tst_dialling.moc"
