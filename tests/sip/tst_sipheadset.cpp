#include "SipLineBench.h"
#include "support/FakeAudioInput.h"
#include "support/FakeAudioOutput.h"
#include "support/RtpPcap.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <cmath>

// The operator's pick-up on a SIP line in real time: the caller, sipp on 127.0.0.1, is heard
// in the main terminal's headset and hears its microphone; the recorded conversation holds
// both. The sound devices are test doubles whose formats differ from the call's.
class TestSipHeadset : public QObject {
    Q_OBJECT
private slots:
    void conversationOnTheHeadset();
};

namespace {

constexpr int CallerLevel = 6000;
constexpr int OperatorLevel = 2500;
constexpr int CallerMs = 3000;

// A square wave of `hz` at `level`, `ms` long, `channels` interleaved.
std::vector<int16_t> square(int level, int hz, int ms, int rate, int channels = 1) {
    std::vector<int16_t> samples;
    const int half = rate / hz / 2;
    for (int i = 0; i < rate / 1000 * ms; ++i)
        samples.insert(samples.end(), size_t(channels), int16_t((i / half) % 2 ? -level : level));
    return samples;
}

// Milliseconds of 20 ms blocks whose mean level lies between `low` and `high`.
int msBetween(const std::vector<int16_t> &mono, int rate, int low, int high) {
    const size_t block = size_t(rate / 50);
    int ms = 0;
    for (size_t b = 0; b + block <= mono.size(); b += block) {
        double sum = 0;
        for (size_t i = b; i < b + block; ++i)
            sum += std::abs(int(mono[i]));
        const double mean = sum / double(block);
        if (mean > low && mean < high)
            ms += 20;
    }
    return ms;
}

// From the first to the last sample louder than `threshold`, and the mean level there.
struct Span {
    int ms = 0;
    double level = 0;
};
Span loudSpan(const std::vector<int16_t> &mono, int rate, int threshold) {
    const auto loud = [threshold](int16_t s) { return std::abs(int(s)) > threshold; };
    const auto first = std::find_if(mono.begin(), mono.end(), loud);
    const auto last = std::find_if(mono.rbegin(), mono.rend(), loud).base();
    if (first >= last)
        return {};
    double sum = 0;
    for (auto it = first; it != last; ++it)
        sum += std::abs(int(*it));
    return {int((last - first) * 1000 / rate), sum / double(last - first)};
}

std::vector<int16_t> firstChannel(const QByteArray &pcm, int channels) {
    const auto *samples = reinterpret_cast<const int16_t *>(pcm.constData());
    std::vector<int16_t> mono;
    for (qsizetype i = 0; i + channels <= pcm.size() / 2; i += channels)
        mono.push_back(samples[i]);
    return mono;
}

} // namespace

void TestSipHeadset::conversationOnTheHeadset() {
    if (!SippCaller::canSendRawPackets())
        QSKIP("sipp sends RTP from capture files through a raw socket, which needs root");
    SipLineBench bench(1, 500);
    FakeAudioInput *microphone = nullptr;
    FakeAudioOutput *earpiece = nullptr;
    const PcmFormat earFormat{48000, 2};
    const PcmFormat micFormat{16000, 1};
    bench.device->setHeadsetDevices([&] {
        auto input = std::make_unique<FakeAudioInput>();
        auto output = std::make_unique<FakeAudioOutput>();
        input->giveOnly(micFormat);
        output->takeOnly(earFormat);
        microphone = input.get();
        earpiece = output.get();
        return SipDevice::HeadsetDevices{std::move(input), std::move(output)};
    });
    QVERIFY(bench.waitFor([&] { return bench.armed(); }, 5000));
    const QString speechFile = bench.temp("speech.pcap");
    QVERIFY(RtpPcap::writePcmu(speechFile, square(CallerLevel, 400, CallerMs, 8000)));
    QString ending = bench.scenarioText("ending-hangup.part");
    ending.replace("@QUIET@", QString::number(CallerMs + 2500));
    SippCaller sipp(bench.scenario("call.xml", {{"MEDIA", mediaSteps({{2500, speechFile}})},
                                                {"ENDING", ending}}),
                    "127.0.0.1", bench.account.localPort);
    QVERIFY(sipp.start());
    // The operator picks up during the greeting and records the conversation, speaks for 1.5 s
    // and listens.
    QVERIFY(bench.waitFor(
        [&] { return bench.device->WaveState() == Tapi::WaveState::Playing || sipp.finished(); },
        10000));
    bench.line->pickUpCall();
    bench.device->pickUpOnHeadset();
    QVERIFY(bench.device->onHeadset());
    QVERIFY(microphone && microphone->isOpen() && earpiece && earpiece->isOpen());
    bench.line->startCallRecording();
    QByteArray heard;
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 spokenMs = 0;
    const std::vector<int16_t> words = square(OperatorLevel, 500, 20, micFormat.sampleRate);
    // Wakes the wait every 10 ms, as a sound device's own timing would.
    QTimer tick;
    tick.start(10);
    bench.waitFor(
        [&] {
            // The microphone hears in real time; the earpiece is pulled as a device would.
            while (spokenMs < 1500 && spokenMs < elapsed.elapsed()) {
                microphone->hear(QByteArray(reinterpret_cast<const char *>(words.data()),
                                            qsizetype(words.size() * 2)));
                spokenMs += 20;
            }
            const qint64 due =
                elapsed.elapsed() * earFormat.sampleRate / 1000 * earFormat.bytesPerFrame();
            if (bench.device->onHeadset() && due > heard.size())
                heard += earpiece->pull(due - heard.size());
            return sipp.finished();
        },
        20000);
    QVERIFY2(sipp.exitCode() == 0, qPrintable(sipp.output() + bench.shown.join('|')));
    // The caller's hang-up takes the call off the headset.
    QVERIFY(bench.waitFor([&] { return !bench.device->onHeadset(); }, 5000));

    // The earpiece played the caller as long and as loud as spoken.
    const Span callerHeard =
        loudSpan(firstChannel(heard, 2), earFormat.sampleRate, CallerLevel / 2);
    QVERIFY2(std::abs(callerHeard.ms - CallerMs) <= 100,
             qPrintable(QString::number(callerHeard.ms)));
    QVERIFY2(std::abs(callerHeard.level - CallerLevel) < CallerLevel * 0.1,
             qPrintable(QString::number(callerHeard.level)));

    // The recorded conversation holds the operator and the caller.
    QVERIFY(bench.waitFor(
        [&] { return !QDir(bench.path("RecCall")).entryList({"*.wav"}, QDir::Files).isEmpty(); },
        10000));
    const QStringList recordings = QDir(bench.path("RecCall")).entryList({"*.wav"}, QDir::Files);
    QCOMPARE(recordings.size(), 1);
    const WaveFile::Samples saved = WaveFile::readMono(bench.path("RecCall/" + recordings.first()));
    const int callerMs = msBetween(saved.samples, saved.sampleRate, CallerLevel * 3 / 4, 8000);
    const int operatorMs =
        msBetween(saved.samples, saved.sampleRate, OperatorLevel * 3 / 4, OperatorLevel * 5 / 4);
    QVERIFY2(std::abs(callerMs - CallerMs) <= 100, qPrintable(QString::number(callerMs)));
    QVERIFY2(std::abs(operatorMs - 1500) <= 200, qPrintable(QString::number(operatorMs)));
}

QTEST_GUILESS_MAIN(TestSipHeadset)
#include "tst_sipheadset.moc"
