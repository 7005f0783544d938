#include "LineTestBench.h"

#include <QCoreApplication>

// Whole calls on one line: the road of an incoming call, arming and hanging up.
class TestLineController : public QObject {
    Q_OBJECT
private slots:
    void roadOfOneIncomingCall();
};

void TestLineController::roadOfOneIncomingCall() {
    LineTestBench bench;
    bench.setLine("AutoAnswer", "True");
    bench.setLine("AutoCID", "True");
    bench.setTapi("MsgIn3", bench.path("Sales"));
    bench.setTapi("MaxMsgLength", "4");
    QDir().mkpath(bench.path("Sales"));
    bench.addCompany("Acme Ltd", "01614960000");
    bench.shared.setRecMsgNo(41);
    LineController &line = bench.addLine();
    QVERIFY(bench.waitForArmed());

    QVERIFY(bench.ringAndAnswer("01614960000"));
    QCOMPARE(bench.playing(), QString("Greeting.wav"));
    QCOMPARE(line.callerCompany(), QString("Acme Ltd"));
    QVERIFY(bench.caller().pressKey('3'));
    QVERIFY(bench.waitForPrompt("Option3.wav"));
    QVERIFY(bench.runUntil([&] { return bench.playing().isEmpty(); }));
    bench.clock.advance(2000);
    QVERIFY(bench.caller().speak(bench.speechFile()));
    QVERIFY(bench.caller().pressKey('*'));
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phRecording; }));
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phSaving; }));
    const qint64 saved = bench.clock.nowMs();
    QVERIFY(bench.runUntil([&] { return line.phase() == CallPhase::phIdle; }));
    const qint64 hungUp = bench.clock.nowMs();
    QVERIFY(bench.waitForArmed());
    const qint64 armed = bench.clock.nowMs();
    qDebug() << saved << hungUp << armed;

    const QString file = bench.path("Sales/Call42 Acme Ltd 01614960000.wav");
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QCOMPARE(bench.shared.recMsgNo(), 42);
    qDebug() << bench.shown[1];
}

QTEST_GUILESS_MAIN(TestLineController)
#include "tst_linecontroller.moc"
