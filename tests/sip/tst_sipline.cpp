#include "SipLineBench.h"
#include "support/RtpPcap.h"

#include <QTest>
#include <cmath>
#include <spandsp.h>

// Whole calls on a SIP line in real time: the real line controller on a SIP device, and sipp
// from Debian as the caller on 127.0.0.1.
class TestSipLine : public QObject {
    Q_OBJECT
private slots:
    void wholeCall_data();
    void wholeCall();
    void cancelBeforeTheAnswer();
    void hangUpDuringTheGreeting();
    void strangerIsRefused();
};

namespace {

constexpr int SpeechLevel = 6000;
constexpr int SpeechMs = 3000;

// The spoken message: a 400 Hz square wave of a known level.
std::vector<int16_t> speech() {
    std::vector<int16_t> samples(size_t(8 * SpeechMs));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i % 20 < 10) ? SpeechLevel : -SpeechLevel);
    return samples;
}

// A key as a telephone sends it in the voice: 100 ms of its two tones, then 100 ms quiet.
std::vector<int16_t> keyTone(char key) {
    dtmf_tx_state_t *tx = dtmf_tx_init(nullptr);
    dtmf_tx_set_timing(tx, 100, 100);
    dtmf_tx_put(tx, &key, 1);
    std::vector<int16_t> samples;
    int16_t block[160];
    int n = 0;
    while ((n = dtmf_tx(tx, block, 160)) > 0)
        samples.insert(samples.end(), block, block + n);
    dtmf_tx_free(tx);
    return samples;
}

// Blocks of 20 ms louder than half the speech level, and their mean level.
struct Loudness {
    int ms = 0;
    double level = 0;
};
Loudness loudness(const std::vector<qint16> &samples) {
    Loudness result;
    int blocks = 0;
    double sum = 0;
    for (size_t b = 0; b + 160 <= samples.size(); b += 160) {
        double block = 0;
        for (size_t i = b; i < b + 160; ++i)
            block += std::abs(int(samples[i]));
        if (block / 160 > SpeechLevel / 2) {
            ++blocks;
            sum += block / 160;
        }
    }
    result.ms = blocks * 20;
    result.level = sum / qMax(1, blocks);
    return result;
}

} // namespace

// The caller presses 3 (leave a message), then *, speaks for 3 s and then hangs up after
// `quietMs`, or waits for the line to hang up (quietMs -1).
void TestSipLine::wholeCall_data() {
    // Keys as RFC 4733 events, as in-band tones, or both at once as some gateways send them.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("maxMsgLength");
    QTest::addColumn<int>("quietMs");
    // What the saved message holds: loud time and whole length, -1 where it is not known.
    QTest::addColumn<int>("loudMs");
    QTest::addColumn<int>("lengthMs");
    // Missing RTP after the speech is silence: TrimSeconds (2) of it ends the recording.
    // The recording is as long as the speech and the two seconds after it.
    QTest::newRow("RFC 4733 keys, silence ends") << "rfc4733" << 30 << -1 << SpeechMs << -1;
    // The caller's BYE stops the recording, which is saved whole.
    QTest::newRow("in-band keys, hang-up ends") << "inband" << 30 << 800 << SpeechMs << -1;
    // MaxMsgLength ends the recording while the caller still speaks.
    // Each key counts once although it comes twice.
    QTest::newRow("both kinds of keys, length limit ends") << "both" << 2 << -1 << -1 << 2000;
}

void TestSipLine::wholeCall() {
    QFETCH(QString, keys);
    QFETCH(int, maxMsgLength);
    QFETCH(int, quietMs);
    QFETCH(int, loudMs);
    QFETCH(int, lengthMs);
    if (!SippCaller::canSendRawPackets())
        QSKIP("sipp sends RTP from capture files through a raw socket, which needs root");
    SipLineBench bench(3, 500, false, maxMsgLength);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    const QString speechFile = bench.temp("speech.pcap");
    QVERIFY(RtpPcap::writePcmu(speechFile, speech()));
    QString key3 = SIPP_PCAP_DIR "/dtmf_2833_3.pcap";
    QString star = SIPP_PCAP_DIR "/dtmf_2833_star.pcap";
    if (keys != "rfc4733") {
        key3 = bench.temp("key3.pcap");
        star = bench.temp("star.pcap");
        const bool both = keys == "both";
        QVERIFY(RtpPcap::writePcmu(key3, keyTone('3'),
                                   both ? std::vector<RtpPcap::Event>{{3}}
                                        : std::vector<RtpPcap::Event>{}));
        QVERIFY(RtpPcap::writePcmu(star, keyTone('*'),
                                   both ? std::vector<RtpPcap::Event>{{10}}
                                        : std::vector<RtpPcap::Event>{}));
    }
    QString ending = bench.scenarioText(quietMs < 0 ? "ending-wait.part" : "ending-hangup.part");
    // The speech is sent beside the scenario's steps, so its time is part of the pause.
    ending.replace("@QUIET@", QString::number(SpeechMs + quietMs));
    const QString media = mediaSteps({{1500, key3}, {2500, star}, {1500, speechFile}});
    SippCaller sipp(bench.scenario("call.xml", {{"MEDIA", media}, {"ENDING", ending}}), "127.0.0.1",
                    bench.account.localPort);
    QVERIFY(runSipp(bench, sipp, 40000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output() + bench.shown.join('|')));

    // Answered on the third ring, caller ID from From, each key once.
    QCOMPARE(bench.rings, 3);
    QCOMPARE(bench.callerId, QString("01614960000"));
    QCOMPARE(bench.callerName, QString("Alice Smith"));
    QCOMPARE(bench.keys, QString("3*"));
    QVERIFY(bench.waitFor([&] { return !bench.shown.filter("Saving Msg ").isEmpty(); }, 10000));
    const QStringList messages = QDir(bench.path("MsgIn")).entryList({"Call*.wav"}, QDir::Files);
    QVERIFY2(messages.size() == 1, qPrintable(bench.shown.join('|')));

    // The message holds what was spoken: as long, as loud.
    const WaveFile::Samples saved = WaveFile::readMono(bench.path("MsgIn/" + messages.first()));
    QCOMPARE(saved.sampleRate, 8000);
    const Loudness loud = loudness(saved.samples);
    if (loudMs >= 0)
        QVERIFY2(std::abs(loud.ms - loudMs) <= 60, qPrintable(QString::number(loud.ms)));
    if (lengthMs >= 0) {
        const int savedMs = int(saved.samples.size() / 8);
        QVERIFY2(std::abs(savedMs - lengthMs) <= 150, qPrintable(QString::number(savedMs)));
        QVERIFY(loud.ms > 0 && loud.ms <= lengthMs);
    }
    QVERIFY2(std::abs(loud.level - SpeechLevel) < SpeechLevel * 0.05,
             qPrintable(QString::number(loud.level)));
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 10000));
}

void TestSipLine::cancelBeforeTheAnswer() {
    SipLineBench bench(3, 1000);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    bool failed = false;
    QObject::connect(bench.device, &TelephonyDevice::OnTapiFail, [&] { failed = true; });
    SippCaller sipp(bench.scenario("cancel.xml"), "127.0.0.1", bench.account.localPort);
    QVERIFY(runSipp(bench, sipp, 20000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output()));
    QVERIFY(bench.waitFor([&] { return failed; }, 5000));
    QVERIFY(!bench.states.contains(Tapi::callStateFlag(Tapi::StateConnected)));
    QCOMPARE(bench.states.first(), Tapi::callStateFlag(Tapi::StateOffering));
    QVERIFY(bench.states.contains(Tapi::callStateFlag(Tapi::StateDisconnected)));
    QCOMPARE(bench.rings, 1);
    // The line waits for the next call.
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 10000));
}

// The caller's BYE while the greeting plays ends the call there: no message, the line armed
// again for the next caller.
void TestSipLine::hangUpDuringTheGreeting() {
    SipLineBench bench(3, 500);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    QString ending = bench.scenarioText("ending-hangup.part");
    ending.replace("@QUIET@", "1000");
    SippCaller sipp(bench.scenario("call.xml", {{"MEDIA", QString()}, {"ENDING", ending}}),
                    "127.0.0.1", bench.account.localPort);
    QVERIFY(runSipp(bench, sipp, 20000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output() + bench.shown.join('|')));
    QVERIFY2(bench.shown.contains("Playing Greeting"), qPrintable(bench.shown.join('|')));
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 10000));
    QVERIFY2(bench.shown.filter("Saving Msg ").isEmpty(), qPrintable(bench.shown.join('|')));
    QVERIFY(QDir(bench.path("MsgIn")).entryList({"Call*.wav"}, QDir::Files).isEmpty());
    QCOMPARE(bench.device->line(), SipDevice::Line::Armed);
}

void TestSipLine::strangerIsRefused() {
    SipLineBench bench(1, 1000);
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    SippCaller sipp(bench.scenario("stranger.xml"), "127.0.0.2", bench.account.localPort);
    QVERIFY(runSipp(bench, sipp, 20000));
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output()));
    // No line heard of it.
    QVERIFY(!bench.waitFor([&] { return !bench.states.isEmpty(); }, 500));
    QCOMPARE(bench.rings, 0);
    QVERIFY(bench.armed());
}

QTEST_GUILESS_MAIN(TestSipLine)
#include "tst_sipline.moc"
