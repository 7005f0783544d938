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
};

void TestDialling::request_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<std::optional<QString>>("sent");
    const std::optional<QString> cancel;
    QTest::newRow("prefix, one blank, the number as stored")
        << "9" << std::optional<QString>("9 0161 496 0000") << "9 0161 496 0000"
        << std::optional<QString>("9 0161 496 0000");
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
    QList<int> handled;
    connect(&line, &LineController::messageHandling,
            [&](int message, CallPhase) { handled << message; });
    line.dialNumber("9 0161 496 0000");
    QCOMPARE(bench.shared.callsDialled, 1);
    QCOMPARE(bench.device().CurrentNumber(), "9 0161 496 0000");
    QVERIFY(handled.contains(LM_HANG_UP));
    QVERIFY(bench.prompts.shown().isEmpty());
    // The telephone rings; every status event shows, "Dialing..." with the number.
    QVERIFY(bench.runUntil(
        [&] { return bench.caller().call() == SimulatedCaller::Call::BeingCalled; }, 20000));
    QVERIFY(bench.caller().answer());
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
    QVERIFY(bench.output.sent().last().kind != "NewCallNotice" ||
            bench.output.sent().last().text == "Out");
}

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
    QCOMPARE(bench.shared.callsDialled, 0);
    QCOMPARE(bench.device().CurrentNumber(), QString());
}

QTEST_GUILESS_MAIN(TestDialling)
#include "tst_dialling.moc"
