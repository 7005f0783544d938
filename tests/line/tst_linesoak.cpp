#include "LineTestBench.h"

#include <QRandomGenerator>
#include <QSet>

// Ten lines, thousands of calls with random keys, speech, hang-ups and operator actions on
// the test clock. Afterwards every line is armed again, no timer runs, no handler has run
// outside the phases it belongs to, and every saved message has a file of its own.
class TestLineSoak : public QObject {
    Q_OBJECT
private slots:
    void tenLinesThousandsOfCalls();
};

namespace {
using P = CallPhase;
// The phases in which each call-flow message may be handled. A hang-up can come between the
// posting and the handling of any of them, so phEnding is always allowed.
const QHash<int, QSet<CallPhase>> &allowedPhases() {
    static const QHash<int, QSet<CallPhase>> table{
        {LM_CONNECTED, {P::phIdle}},
        {LM_OPTION, {P::phMenu, P::phEnding}},
        {LM_PLAY_OPTIONS, {P::phMenu, P::phEnding}},
        {LM_NO_SELECTION, {P::phMenu, P::phEnding}},
        {LM_PLAY_HOLD, {P::phMenu, P::phHolding, P::phPinEntry, P::phEnding}},
        {LM_PLAY_MUSIC, {P::phMenu, P::phHolding, P::phEnding}},
        {LM_BUSY_MESSAGE, {P::phHolding, P::phEnding}},
        {LM_VERY_BUSY, {P::phHolding, P::phEnding}},
        {LM_CHECK_PIN, {P::phPinEntry, P::phEnding}},
        {LM_INVALID_PIN, {P::phPinEntry, P::phEnding}},
        {LM_RECORD_MESSAGE, {P::phRecording, P::phEnding}},
        {LM_MAILBOX_PIN, {P::phMailboxPin, P::phEnding}},
    };
    return table;
}
} // namespace

void TestLineSoak::tenLinesThousandsOfCalls() {
    constexpr int Lines = 10;
    constexpr int Calls = 3000;
    LineTestBench bench;
    bench.setTapi("MaxMsgLength", "20");
    bench.addCompany("Pin Co", "0100", "4321");
    bench.addCompany("Queue Co", "0101", {}, true);
    for (int n = 1; n <= Lines; ++n) {
        bench.setLine("AutoAnswer", "True", n);
        bench.setLine("AutoCID", n % 2 ? "True" : "False", n);
        bench.setLine("UsePin", n % 3 ? "True" : "False", n);
        bench.setLine("ExcludeCanvassCalls", n % 4 ? "False" : "True", n);
        bench.setLine("TimeOut", n % 5 ? "0" : "1", n);
    }
    QStringList outOfPhase;
    std::map<int, QStringList> trace;
    for (int n = 1; n <= Lines; ++n) {
        LineController &line = bench.addLine(n);
        connect(&line, &LineController::messageHandling, [&, n](int message, P phase) {
            trace[n] << QString("%1@%2:%3").arg(message).arg(int(phase)).arg(bench.clock.nowMs());
            const auto it = allowedPhases().find(message);
            if (it != allowedPhases().end() && !it->contains(phase))
                outOfPhase << QString("line %1: message %2 in phase %3")
                                  .arg(n)
                                  .arg(message)
                                  .arg(int(phase));
        });
    }
    for (int n = 1; n <= Lines; ++n)
        QVERIFY(bench.waitForArmed(n, 1000));

    QRandomGenerator random(20261221);
    const QString speech = bench.speechFile(2);
    const QStringList callers{"0100", "0101", "0102", " ", ""};
    const QString keys = "0123456789*#AB";
    int calls = 0;
    // Bounded in clock time as well as in calls.
    for (int step = 0; calls < Calls && step < 2'000'000; ++step) {
        bench.clock.advance(250);
        for (int n = 1; n <= Lines; ++n) {
            SimulatedCaller &caller = bench.caller(n);
            const int roll = int(random.bounded(1000));
            switch (caller.call()) {
            case SimulatedCaller::Call::Idle:
                if (roll < 100 && caller.ring(callers[int(random.bounded(callers.size()))]))
                    ++calls;
                break;
            case SimulatedCaller::Call::RingingLine:
                if (roll < 5)
                    caller.hangUp();
                break;
            case SimulatedCaller::Call::Talking:
                if (roll < 60)
                    caller.pressKey(keys[int(random.bounded(keys.size()))]);
                else if (roll < 75)
                    caller.speak(speech);
                else if (roll < 85)
                    caller.hangUp();
                else if (roll < 87)
                    bench.line(n).hangUpByOperator();
                else if (roll < 88)
                    bench.line(n).pickUpCall();
                else if (roll < 89)
                    bench.line(n).startHoldMusic();
                else if (roll < 90)
                    bench.line(n).transferToOption9();
                break;
            default:
                break;
            }
        }
    }
    QCOMPARE(calls, Calls);

    // Every caller hangs up; the time-outs of the lines that have one run out.
    for (int n = 1; n <= Lines; ++n)
        bench.caller(n).hangUp();
    bench.clock.advance(3 * 60000);
    for (int n = 1; n <= Lines; ++n) {
        LineController &line = bench.line(n);
        QVERIFY2(line.answerArmed(), qPrintable(QString("line %1").arg(n)));
        QCOMPARE(bench.device(n).line(), SimulatedDevice::Line::Armed);
        // The last messages handled and texts shown tell how a line went wrong.
        QVERIFY2(line.phase() == CallPhase::phIdle,
                 qPrintable(trace[n].mid(trace[n].size() - 20).join(' ') + '\n' +
                            bench.shown[n].mid(bench.shown[n].size() - 10).join('|')));
        QVERIFY2(!line.anyTimerActive(), qPrintable(QString("line %1").arg(n)));
    }
    QVERIFY2(outOfPhase.isEmpty(), qPrintable(outOfPhase.mid(0, 10).join('\n')));

    // Every "Saving Msg" names a file of its own, and every file is there.
    QSet<QString> stems;
    int saves = 0;
    for (int n = 1; n <= Lines; ++n) {
        for (const QString &text : bench.shown[n].filter("Saving Msg ")) {
            ++saves;
            stems.insert(text.mid(QString("Saving Msg ").size()));
        }
    }
    QVERIFY(saves > 100);
    QCOMPARE(stems.size(), saves);
    const QStringList files = QDir(bench.path("MsgIn")).entryList({"Call*.wav"}, QDir::Files);
    QCOMPARE(files.size(), saves);
    // Every recording started was saved, and nothing went wrong in front of the user.
    QCOMPARE(bench.shared.recMsgNo(), saves);
    QVERIFY2(bench.prompts.shown().isEmpty(), qPrintable(bench.prompts.texts().join('\n')));
}

QTEST_GUILESS_MAIN(TestLineSoak)
#include "tst_linesoak.moc"
