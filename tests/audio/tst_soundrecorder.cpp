// Recording through a sound input that the test feeds, as the sound device would.

#include "SoundFixtures.h"
#include "audio/SoundFile.h"
#include "audio/SoundRecorder.h"
#include "support/FakeAudioInput.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace {

// One second in this format is 8000 frames or 16000 bytes; the frame counts expected below come
// from it.
const PcmFormat LineFormat{8000, 1};

// `seconds` of a 440 Hz sine at half scale as 16-bit PCM in `format`.
QByteArray tone(PcmFormat format, double seconds) {
    const auto samples =
        sine(format.sampleRate, format.channels, qint64(seconds * format.sampleRate));
    // Two bytes per sample; they may start uninitialized because the loop fills every one. At half
    // scale the rounded values stay far inside qint16.
    QByteArray pcm(qsizetype(samples.size() * 2), Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    for (const float s : samples)
        *out++ = qint16(std::lround(s * 32767.0f));
    return pcm;
}

// Hands `pcm` to the input in pieces of odd sizes, so pieces end inside frames.
void hearInPieces(FakeAudioInput &input, const QByteArray &pcm) {
    // 1001 bytes of 16-bit mono are 500 samples and one odd byte, which the recorder has to keep
    // until the 3-byte piece brings the other half.
    const int sizes[] = {1001, 3, 4096, 17, 640};
    qsizetype at = 0;
    for (int i = 0; at < pcm.size(); ++i) {
        const qsizetype n = std::min<qsizetype>(sizes[i % 5], pcm.size() - at);
        input.hear(pcm.mid(at, n));
        at += n;
    }
}

struct Bench {
    FakeAudioInput *input = new FakeAudioInput;
    SoundRecorder recorder{std::unique_ptr<AudioInput>(input)};
};

} // namespace

class TstSoundRecorder : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The file's frames, or -1 when it will not open; checks its format and pitch.
    static qint64 checkRecording(const QString &file, qint64 expectedFrames) {
        QString why;
        const auto sound = SoundFile::open(file, why);
        if (!sound) {
            qWarning().noquote() << why;
            return -1;
        }
        if (sound->sampleRate() != 8000 || sound->channels() != 1)
            return -1;
        std::vector<float> samples(std::size_t(sound->frames()));
        sound->read(samples.data(), sound->frames());
        std::vector<qint16> pcm(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            pcm[i] = qint16(std::lround(samples[i] * 32767.0f));
        const double pitch = pitchOf(pcm, 1, 0, 8000);
        // expectedFrames only switches the pitch check on; comparing the count is left to the
        // caller, for whom -1 never fits.
        if (expectedFrames > 0 && std::abs(pitch - 440.0) > 3.0) {
            qWarning() << "pitch" << pitch;
            return -1;
        }
        return sound->frames();
    }

private slots:
    void recordsInTheFilesFormatWhateverTheDeviceGives_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("the file's own format") << 8000 << 1;
        QTest::newRow("48 kHz stereo") << 48000 << 2;
        QTest::newRow("44.1 kHz mono") << 44100 << 1;
    }
    void recordsInTheFilesFormatWhateverTheDeviceGives() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        Bench b;
        b.input->giveOnly({rate, channels});
        QSignalSpy recorded(&b.recorder, &SoundRecorder::recorded);
        const QString file = path(QStringLiteral("rec-%1-%2.wav").arg(rate).arg(channels));
        QCOMPARE(b.recorder.start(file, LineFormat), QString());
        QVERIFY(b.recorder.isRecording());
        hearInPieces(*b.input, tone({rate, channels}, 1.0));
        QVERIFY(!recorded.isEmpty());
        // Checked before stop(): converting to 8 kHz may hold back the last few milliseconds, so
        // 950 of the 1000 are enough here.
        QVERIFY(recorded.last().first().toLongLong() >= 950);
        // The file is read only after this call, and reading it while the recorder still exists
        // shows that stop() has finished it.
        b.recorder.stop();
        QVERIFY(!b.input->isOpen());
        QVERIFY(!b.recorder.isRecording());
        const qint64 frames = checkRecording(file, 8000);
        QVERIFY2(std::abs(frames - 8000) <= 80, qPrintable(QString::number(frames)));
        QVERIFY(std::abs(b.recorder.recordedMs() - 1000) <= 10);
    }

    void whatIsHeardWhilePausedIsNotRecorded() {
        Bench b;
        const QString file = path("paused.wav");
        QCOMPARE(b.recorder.start(file, LineFormat), QString());
        b.input->hear(tone(LineFormat, 0.5));
        b.recorder.pause();
        QVERIFY(b.recorder.isPaused());
        b.input->hear(tone(LineFormat, 0.5));
        b.recorder.resume();
        b.input->hear(tone(LineFormat, 0.25));
        b.recorder.stop();
        // 0.5 s and 0.25 s give 4000 + 2000 frames; the paused 4000 are missing. Each tone holds
        // whole cycles, 220 or 110, so joining them does not disturb the pitch.
        QCOMPARE(checkRecording(file, 6000), 6000);
    }

    void aRecordingThatCannotStartSaysWhyAndLeavesNoFile_data() {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("why");
        const QString noInput = "No sound input: no sound device or sound server was found.";
        QTest::newRow("no sound input") << noInput << "none.wav" << noInput;
        // An empty refusal leaves the input working, so here it is the file that cannot be made.
        // The test puts the full path in for %1; the rest of the message is left open.
        QTest::newRow("no such folder") << QString() << "missing/none.wav"
                                        << "Cannot create %1: ";
    }
    void aRecordingThatCannotStartSaysWhyAndLeavesNoFile() {
        QFETCH(QString, refusal);
        QFETCH(QString, file);
        QFETCH(QString, why);
        Bench b;
        if (!refusal.isEmpty())
            b.input->refuse(refusal);
        const QString error = b.recorder.start(path(file), LineFormat);
        QVERIFY2(error.startsWith(why.arg(path(file))), qPrintable(error));
        QCOMPARE(b.recorder.errorText(), error);
        QVERIFY(!b.recorder.isRecording());
        // Neither half may be left behind: a file that cannot be made must not leave the input
        // open, and a refused input must not leave a file.
        QVERIFY(!b.input->isOpen());
        QVERIFY(!QFile::exists(path(file)));
    }

    // What was recorded before the device broke is a whole, playable file.
    void aBrokenInputKeepsWhatWasRecorded() {
        Bench b;
        QSignalSpy failed(&b.recorder, &SoundRecorder::failed);
        const QString file = path("broken.wav");
        QCOMPARE(b.recorder.start(file, LineFormat), QString());
        b.input->hear(tone(LineFormat, 0.5));
        // stop() is not called in this test: the break itself has to finish the file, so that its
        // 4000 frames can be read back.
        b.input->breakDown("No sound input: the sound device is no longer there.");
        QCOMPARE(failed.size(), 1);
        QVERIFY(!b.recorder.isRecording());
        QCOMPARE(b.recorder.errorText(), "No sound input: the sound device is no longer there.");
        QCOMPARE(checkRecording(file, 4000), 4000);
    }

    // A file that cannot grow (here: the process may write no larger file) stops the recording
    // and keeps what fitted, with a header that says so.
    void aFullDiskStopsTheRecordingAndKeepsWhatFitted() {
        Bench b;
        QSignalSpy failed(&b.recorder, &SoundRecorder::failed);
        const QString file = path("full.wav");
        QCOMPARE(b.recorder.start(file, LineFormat), QString());
        b.input->hear(tone(LineFormat, 0.25));
        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error the recorder can report.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered; a process may raise that again up to the hard limit
        // without special rights.
        small.rlim_cur = 8192;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        b.input->hear(tone(LineFormat, 1.0));
        b.input->hear(tone(LineFormat, 0.25));
        // Limit and signal are put back before the recording is judged, because a failing check
        // leaves the function and would hand the limit on to later tests.
        QVERIFY(setrlimit(RLIMIT_FSIZE, &old) == 0);
        std::signal(SIGXFSZ, oldSignal);
        // Sound heard after the failure must not report it a second time.
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().first().toString().contains("the disk is full"),
                 qPrintable(failed.first().first().toString()));
        // Recording may end only once the event loop runs again, so this waits instead of testing
        // at once.
        QTRY_VERIFY(!b.recorder.isRecording());
        const qint64 frames = checkRecording(file, 2000);
        // 2000 frames were heard before the limit was set, and 8192 bytes can hold no more than
        // 4096 16-bit samples even without a header.
        QVERIFY2(frames >= 2000 && frames <= 4096, qPrintable(QString::number(frames)));
    }
};

QTEST_GUILESS_MAIN(TstSoundRecorder)
#include "tst_soundrecorder.moc"
