/*
 * Checks a simulated telephone line and the caller at its far end by driving both on a manual
 * clock and comparing the events the line reports, mostly with their exact times. A typical test
 * builds a Fixture, brings the line into some state, clears the log, performs one operation,
 * advances the clock well past the expected end and compares the whole event list, so that
 * missing, extra and misordered events all show. Events are queued by an operation and delivered
 * when the clock advances, even by 0, or when Qt's event loop runs. Wave files are written to a
 * temporary directory, and recordings are read back with libsndfile to check their length, format
 * and loudness. The log's texts have the form "name@milliseconds" once a time is attached.
 */
#include "LineTestSupport.h"
#include "common/ManualClock.h"
#include "fax/FaxFileNames.h"
#include "line/DeviceRegistry.h"
#include "line/FaxPageWriter.h"
#include "line/SimulatedDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sndfile.h>

namespace {

using Outcome = SimulatedCaller::DialOutcome;

// One simulated line on a manual clock, with its event log and a directory for wave files.
struct Fixture {
    // The order of the members matters: the device is built on the clock, the caller is taken from
    // the device, and the log is built on both. Members are destroyed in reverse, so the log goes
    // before the device and the device before the clock.
    ManualClock clock;
    SimulatedDevice device{clock};
    SimulatedCaller &caller = device.caller();
    EventLog log{device, clock};
    QTemporaryDir dir;

    // Writing a second tone under the same name replaces the first, which the speech file tests
    // rely on. The defaults give 8 frames for each millisecond.
    QString tone(const QString &name, qint64 ms, int amplitude = 8000, int rate = 8000,
                 int bits = 16) {
        const QString path = dir.filePath(name);
        writeTone(path, ms, amplitude, rate, bits);
        return path;
    }
    // Answers a call on the first ring and starts the clock at 0 for what follows.
    void connectCall() {
        // Answering on ring 1 connects the call at the moment it rings, so no simulated time
        // passes here. A test that has not moved the clock before can therefore expect its events
        // from time 0.
        device.setAnswerOnRing(1);
        device.ArmAnswer();
        QVERIFY(caller.ring("01614960000", "ACME LTD"));
        // Advancing by 0 delivers what is already due, which takes the line to Connected without
        // moving the time.
        clock.advance(0);
        QCOMPARE(device.line(), SimulatedDevice::Line::Connected);
        // Drops the ring and connect events, so that a test's expected list starts with its own
        // first operation.
        log.clear();
    }
    // Appends to each logged text the time it was logged, as in "wave 0@1000". The same text can
    // occur more than once, so the time is looked up by text and occurrence.
    QStringList eventsAt() const {
        QStringList result;
        const QStringList texts = log.texts();
        for (int i = 0; i < texts.size(); ++i)
            result << QStringLiteral("%1@%2").arg(texts[i]).arg(log.timeOf(texts[i], [&] {
                // Counts the equal texts before this one, from zero. For "wave 0", "wave 1", "wave
                // 2", "wave 0" the last entry gets n = 1 and so the time of the second "wave 0",
                // not that of the first.
                int n = 0;
                for (int j = 0; j < i; ++j)
                    n += texts[j] == texts[i];
                return n;
            }()));
        return result;
    }
};

// Names the file as the fax writer does (the fax library's date naming) and keeps the pages
// as text.
struct RecordingWriter final : FaxPageWriter {
    // The three lists grow together, one entry for each fax written, so the same index describes
    // the same fax in all of them.
    QStringList files;
    QList<QStringList> pages;
    QList<QDate> dates;
    QString writeFax(const QString &directory, const QDate &receivingDate,
                     const QStringList &pageImages) override {
        // The pages go into a part file first, and publish() then gives it its final name. The
        // file is closed before that, so its content is complete when it appears under the fax
        // name.
        const QString part = QDir(directory).filePath(".recording.part");
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write");
        // Writes the names of the page images, one to a line. The images are not opened, so the
        // tests can use names of files that do not exist.
        file.write(pageImages.join('\n').toUtf8());
        file.close();
        const QString name = FaxFileNames::publish(part, directory, receivingDate);
        files << name;
        pages << pageImages;
        dates << receivingDate;
        return name;
    }
};

SF_INFO readInfo(const QString &path) {
    // libsndfile expects the format field to be zero when a file is opened for reading, hence the
    // empty initialiser.
    SF_INFO info{};
    if (SNDFILE *sf = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info))
        sf_close(sf);
    return info;
}

// Averages the absolute sample values of the first channel over the frames from fromFrame up to
// but not including toFrame. The range must not be empty and must lie within the file. A file that
// cannot be opened gives -1, which also satisfies a "less than 1" check for silence, so such a
// check should follow one that expects sound from the same file.
double meanAbs(const QString &path, qint64 fromFrame, qint64 toFrame) {
    SF_INFO info{};
    SNDFILE *sf = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!sf)
        return -1;
    std::vector<short> frames(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(sf, frames.data(), info.frames);
    sf_close(sf);
    double sum = 0;
    for (qint64 f = fromFrame; f < toFrame; ++f)
        sum += std::abs(frames[size_t(f * info.channels)]);
    return sum / double(toFrame - fromFrame);
}

// Moves the file's modification time `seconds` from now.
void setModified(const QString &path, int seconds) {
    QFile file(path);
    // ReadWrite keeps the content, where WriteOnly alone would truncate the file. Qt needs the
    // file open to set its time. Negative seconds give a time in the past.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(seconds),
                             QFileDevice::FileModificationTime));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the slot of the same name. Each test creates its own devices and clock, so the tests do not
// depend on each other's order.
class TestSimulatedDevice : public QObject {
    Q_OBJECT
private slots:
    void incomingCallRingsAndIsAnsweredOnItsRing_data() {
        QTest::addColumn<int>("answerOnRing");
        QTest::addColumn<QString>("callerId");
        QTest::newRow("first ring, caller ID not yet sent") << 1 << "01614960000";
        QTest::newRow("second ring") << 2 << "01614960000";
        QTest::newRow("fourth ring") << 4 << "01614960000";
        QTest::newRow("second ring, number withheld") << 2 << "";
        QTest::newRow("ring 0 counts as the first") << 0 << "01614960000";
    }
    // Builds the expected list from the ring number instead of spelling it out for each row. For
    // ring 2 with a number it is: state 1 and ring 1 at 0, the caller ID at 2000, ring 2, state 8
    // and connect at 6000.
    void incomingCallRingsAndIsAnsweredOnItsRing() {
        QFETCH(int, answerOnRing);
        QFETCH(QString, callerId);
        Fixture f;
        f.device.setAnswerOnRing(answerOnRing);
        f.device.ArmAnswer();
        QVERIFY(f.caller.ring(callerId, callerId.isEmpty() ? "" : "ACME LTD"));
        // The latest answer in the rows is ring 4 at 18000, so a minute leaves plenty of time for
        // unwanted further rings to show up.
        f.clock.advance(60000);

        const int rings = qMax(1, answerOnRing);
        QStringList expected{"state 1 first@0", "ring 1@0"};
        // The caller ID comes 2000 ms after the first ring, between rings 1 and 2. A call answered
        // on ring 1 is connected by then and reports no ID, and neither does a withheld number.
        if (rings >= 2 && !callerId.isEmpty())
            expected << "callerid@2000"
                     << "cid 01614960000|ACME LTD@2000";
        for (int k = 2; k <= rings; ++k)
            expected << QStringLiteral("ring %1@%2").arg(k).arg((k - 1) * 6000);
        // Ring k comes (k - 1) intervals after the first, so ring 4 is answered at 3 * 6000 =
        // 18000. The expected ring times above use 6000 directly and have to agree with this
        // constant.
        const qint64 answeredAt = (rings - 1) * SimulatedDevice::RingIntervalMs;
        expected << QStringLiteral("state 8@%1").arg(answeredAt)
                 << QStringLiteral("connect@%1").arg(answeredAt);
        QCOMPARE(f.eventsAt(), expected);
        QCOMPARE(f.device.CallState(), int(Tapi::StateConnected));
        QVERIFY(!f.device.IsOutgoing());
        QCOMPARE(f.caller.call(), SimulatedCaller::Call::Talking);
    }

    // Rings before arming do not count towards the answering ring. The caller rings from 0 and the
    // line is armed at 4000, so the ring at 6000 is the first one offered. The caller ID follows
    // 2000 later at 8000, and the second offered ring at 12000 is answered.
    void callRingingBeforeTheLineIsArmedIsOfferedAtTheNextRing() {
        Fixture f;
        f.device.setAnswerOnRing(2);
        QVERIFY(f.caller.ring("0161", ""));
        f.clock.advance(4000);
        QVERIFY(f.log.texts().isEmpty());
        QCOMPARE(f.caller.lineText(), QStringLiteral("Ringing (the line does not answer)"));
        f.device.ArmAnswer();
        f.clock.advance(30000);
        QCOMPARE(f.log.timeOf("state 1 first"), 6000);
        QCOMPARE(f.log.timeOf("cid 0161|"), 8000);
        QCOMPARE(f.log.timeOf("connect"), 12000);
    }

    void ringRefusedWhileTheTelephoneIsInACall() {
        Fixture f;
        f.connectCall();
        QVERIFY(!f.caller.ring("0161", ""));
    }

    void promptLastsAsLongAsItsWaveFile_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::newRow("1.5 s, 8 kHz 16-bit") << 1500 << 8000 << 16;
        QTest::newRow("2.75 s, 11025 Hz 8-bit") << 2750 << 11025 << 8;
        QTest::newRow("40 ms beep") << 40 << 8000 << 16;
    }
    void promptLastsAsLongAsItsWaveFile() {
        QFETCH(int, ms);
        QFETCH(int, rate);
        QFETCH(int, bits);
        Fixture f;
        f.connectCall();
        const QString path = f.tone("Greeting.wav", ms, 8000, rate, bits);
        // The duration is read back from the file because the requested length need not be a whole
        // number of frames: 2.75 s at 11025 Hz is 30318.75 frames.
        const qint64 duration = WaveFile::info(path).durationMs();
        f.clock.advance(1000);
        f.device.PlayPrompt(path);
        QCOMPARE(f.device.WaveState(), Tapi::WaveState::Playing);
        QCOMPARE(f.device.playingPrompt(), path);
        // Tests the end to the millisecond: one before the end the prompt still plays, and at the
        // end the state is Idle.
        f.clock.advance(duration - 1);
        QCOMPARE(f.device.WaveState(), Tapi::WaveState::Playing);
        f.clock.advance(1);
        QCOMPARE(f.device.WaveState(), Tapi::WaveState::Idle);
        // The extra time would reveal a repeated or late end event. A 1500 ms prompt started at
        // 1000 gives wave 0 at 1000, then waves 1 and 2 together at 2500.
        f.clock.advance(10000);
        QCOMPARE(f.eventsAt(),
                 QStringList({"wave 0@1000", QStringLiteral("wave 1@%1").arg(1000 + duration),
                              QStringLiteral("wave 2@%1").arg(1000 + duration)}));
    }

    void promptNameIsMatchedWithoutRegardToCase() {
        Fixture f;
        f.connectCall();
        f.tone("Greeting.wav", 500);
        f.device.PlayPrompt(f.dir.filePath("GREETING.WAV"));
        // The device reports the name as it is spelled on disk, not as it was asked for.
        QCOMPARE(f.device.playingPrompt(), f.dir.filePath("Greeting.wav"));
    }

    // The times in these rows count from the start of the prompt, which is interrupted after 1000
    // ms. Whatever the cause, the old prompt reports waves 1 and 2 before the new operation
    // reports its own events, except that a key is reported ahead of the prompt it stops.
    void promptStoppedEarly_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("StopPrompt")
            << "stop" << QStringList{"wave 0@0", "wave 1@1000", "wave 2@1000"};
        QTest::newRow("key, reported before the prompt's end")
            << "key" << QStringList{"wave 0@0", "key 5@1000", "wave 1@1000", "wave 2@1000"};
        // The second prompt lasts 500 ms, so it starts at 1000, when the first is closed, and ends
        // at 1500.
        QTest::newRow("next prompt")
            << "next" << QStringList{"wave 0@0",    "wave 1@1000", "wave 2@1000",
                                     "wave 0@1000", "wave 1@1500", "wave 2@1500"};
        QTest::newRow("DropCall") << "drop"
                                  << QStringList{"wave 0@0", "wave 1@1000", "wave 2@1000",
                                                 "state 0 last@1000"};
        QTest::newRow("StartCapture")
            << "capture" << QStringList{"wave 0@0", "wave 1@1000", "wave 2@1000", "wave 3@1000"};
    }
    void promptStoppedEarly() {
        QFETCH(QString, how);
        QFETCH(QStringList, expected);
        Fixture f;
        f.connectCall();
        const QString lengthy = f.tone("Music.wav", 10000);
        const QString shortOne = f.tone("Hold.wav", 500);
        const qint64 start = f.clock.nowMs();
        f.device.PlayPrompt(lengthy);
        f.clock.advance(1000);
        if (how == "stop")
            f.device.StopPrompt();
        else if (how == "key")
            QVERIFY(f.caller.pressKey('5'));
        else if (how == "next")
            f.device.PlayPrompt(shortOne);
        else if (how == "drop")
            f.device.DropCall();
        else if (how == "capture") {
            // With both limits at 0 neither length nor silence ends the recording, so no wave 4 or
            // 5 follows within the 20 seconds below.
            f.device.setMaxMsgLength(0);
            f.device.setTrimSeconds(0);
            f.device.StartCapture();
        }
        f.clock.advance(20000);
        QStringList shifted;
        for (const QString &e : expected) {
            // Moves each expected time by the clock's reading when the prompt began. The text up
            // to and including the last @ is kept and the number after it is recalculated.
            const auto at = e.lastIndexOf('@');
            shifted << e.left(at + 1) + QString::number(start + e.mid(at + 1).toLongLong());
        }
        QCOMPARE(f.eventsAt(), shifted);
    }

    void playPromptRefused_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("not a wave file") << "text";
        QTest::newRow("no call") << "nocall";
        QTest::newRow("no voice support") << "novoice";
    }
    // A refusal has to be complete: the call throws, the state stays Idle and no event follows,
    // even later. Each row spoils one condition and leaves the others met.
    void playPromptRefused() {
        QFETCH(QString, why);
        Fixture f;
        QString path = f.tone("Greeting.wav", 1000);
        if (why != "nocall")
            f.connectCall();
        if (why == "missing")
            path = f.dir.filePath("Nothing.wav");
        if (why == "text") {
            path = f.dir.filePath("Text.wav");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("hello");
        }
        // Voice support is taken away after the call is connected, so the refusal comes from this
        // setting and not from a missing call.
        if (why == "novoice")
            f.device.setVoiceSupported(false);
        QVERIFY_THROWS_EXCEPTION(TelephonyError, f.device.PlayPrompt(path));
        f.clock.advance(5000);
        QCOMPARE(f.device.WaveState(), Tapi::WaveState::Idle);
        QVERIFY(f.log.texts().isEmpty());
    }

    // The lengths and trim times are in seconds, and the other times are in milliseconds after the
    // start of the recording. The silence is counted from the end of the speech: 1500 ms of speech
    // and a trim of 2 s end the recording at 3500.
    void captureEnds_data() {
        QTest::addColumn<int>("speechMs"); // 0: the caller says nothing
        QTest::addColumn<int>("amplitude");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<int>("trim");
        QTest::addColumn<int>("stopAt"); // -1: no StopCapture
        QTest::addColumn<int>("endsAt");
        QTest::addColumn<bool>("callEnds");
        QTest::newRow("MaxMsgLength while speaking")
            << 10000 << 8000 << 3 << 2 << -1 << 3000 << false;
        QTest::newRow("StopCapture") << 10000 << 8000 << 60 << 2 << 1500 << 1500 << false;
        QTest::newRow("silence from the start") << 0 << 0 << 60 << 2 << -1 << 2000 << true;
        QTest::newRow("silence after speech") << 1500 << 8000 << 60 << 2 << -1 << 3500 << true;
        QTest::newRow("speech below the threshold") << 10000 << 30 << 60 << 2 << -1 << 2000 << true;
        // A sine with a peak of 90 has a mean level of about 57, a little above the threshold of
        // 50 set in the test. It counts as speech, so the 5 second maximum ends the recording and
        // not the silence.
        QTest::newRow("speech just above the threshold")
            << 10000 << 90 << 5 << 2 << -1 << 5000 << false;
        QTest::newRow("TrimSeconds 0: silence does not end it")
            << 0 << 0 << 5 << 0 << -1 << 5000 << false;
        QTest::newRow("no limits: only StopCapture") << 0 << 0 << 0 << 0 << 7000 << 7000 << false;
    }
    void captureEnds() {
        QFETCH(int, speechMs);
        QFETCH(int, amplitude);
        QFETCH(int, maxLength);
        QFETCH(int, trim);
        QFETCH(int, stopAt);
        QFETCH(int, endsAt);
        QFETCH(bool, callEnds);
        Fixture f;
        f.connectCall();
        const qint64 start = f.clock.nowMs();
        f.device.setMaxMsgLength(maxLength);
        f.device.setTrimSeconds(trim);
        f.device.setSilenceThreshold(50);
        f.device.StartCapture();
        if (speechMs > 0)
            QVERIFY(f.caller.speak(f.tone("Speech.wav", speechMs, amplitude)));
        if (stopAt >= 0) {
            f.clock.advance(stopAt);
            // Confirms that nothing else ended the recording first, so the end events that follow
            // are due to StopCapture.
            QCOMPARE(f.device.WaveState(), Tapi::WaveState::Recording);
            f.device.StopCapture();
        }
        f.clock.advance(100000);

        // Wave 3 marks the start of the recording, and waves 4 and 5 come together at its end.
        QStringList expected{QStringLiteral("wave 3@%1").arg(start),
                             QStringLiteral("wave 4@%1").arg(start + endsAt),
                             QStringLiteral("wave 5@%1").arg(start + endsAt)};
        // A recording ended by silence also ends the call, with a disconnect and then idle. One
        // ended by its maximum length or by StopCapture leaves the caller talking.
        if (callEnds)
            expected << QStringLiteral("state 14 normal@%1").arg(start + endsAt)
                     << QStringLiteral("state 0 last@%1").arg(start + endsAt);
        QCOMPARE(f.eventsAt(), expected);
        QCOMPARE(f.device.WaveState(), Tapi::WaveState::Recorded);
        QCOMPARE(f.caller.call(),
                 callEnds ? SimulatedCaller::Call::Idle : SimulatedCaller::Call::Talking);

        const QString saved = f.dir.filePath("Call1.wav");
        f.device.SaveCapture(saved);
        // The default capture format has 8000 frames a second, hence 8 for each millisecond: an
        // end at 3500 gives 28000 frames. The silence that ended the recording is part of it.
        // Saving works here even for the rows where the call is already over.
        QCOMPARE(qint64(readInfo(saved).frames), qint64(endsAt) * 8);
    }

    void saveCaptureWritesTheCaptureFormat_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::newRow("8000 Hz 16-bit mono") << 8000 << 16 << 1;
        QTest::newRow("8000 Hz 8-bit mono") << 8000 << 8 << 1;
        QTest::newRow("11025 Hz 16-bit mono") << 11025 << 16 << 1;
        QTest::newRow("16000 Hz 16-bit stereo") << 16000 << 16 << 2;
    }
    // Records one second of speech and one of silence, then checks both the header and the sound.
    // The tone file is 8000 Hz 16-bit mono in all rows, so the line has to convert it to the
    // capture format.
    void saveCaptureWritesTheCaptureFormat() {
        QFETCH(int, rate);
        QFETCH(int, bits);
        QFETCH(int, channels);
        Fixture f;
        f.connectCall();
        f.device.SetCaptureFormat(channels, rate, bits);
        f.device.StartCapture();
        QVERIFY(f.caller.speak(f.tone("Speech.wav", 1000, 8000)));
        f.clock.advance(2000);
        f.device.StopCapture();
        f.clock.advance(0);
        const QString saved = f.dir.filePath("Rec1.wav");
        f.device.SaveCapture(saved);

        const SF_INFO info = readInfo(saved);
        QCOMPARE(info.format & SF_FORMAT_TYPEMASK, int(SF_FORMAT_WAV));
        // WAV files store 8-bit samples unsigned and 16-bit samples signed, so the expected
        // subtype depends on the width.
        QCOMPARE(info.format & SF_FORMAT_SUBMASK,
                 int(bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16));
        QCOMPARE(info.samplerate, rate);
        QCOMPARE(info.channels, channels);
        // A frame holds one sample for each channel, so the count depends on the rate alone: two
        // seconds at 16000 Hz are 32000 frames in stereo as well.
        QCOMPARE(qint64(info.frames), qint64(2 * rate));
        // The first second holds the caller's tone (mean |sin| of peak 8000 is 5093), the
        // second is silent.
        QVERIFY(qAbs(meanAbs(saved, 0, rate) - 5093) < 200);
        // Starts a tenth of a second into the silent half, so that the edge of the tone does not
        // count. At 8000 Hz this covers frames 8800 to 16000.
        QVERIFY(meanAbs(saved, rate + rate / 10, 2 * rate) < 1);
    }

    // The caller speaks a file as it is at the moment of speaking, however often it spoke it
    // before; the recordings show which version the line heard.
    void speechFileIsSpokenAsItIsNow_data() {
        QTest::addColumn<QString>("between"); // what happens to the file between two speeches
        QTest::addColumn<int>("second");      // the mean level of the second recording
        // The mean of a sine is its peak times 2/pi: 8000 gives 5093, and the rewritten tone with
        // a peak of 2000 gives 1273. The two are far enough apart for the tolerance of 200 to tell
        // which version was heard.
        QTest::newRow("unchanged") << "" << 5093;
        QTest::newRow("rewritten just now, the same length") << "rewrite" << 1273;
        QTest::newRow("rewritten an hour ago, the same length") << "rewrite, settled" << 1273;
    }
    void speechFileIsSpokenAsItIsNow() {
        QFETCH(QString, between);
        QFETCH(int, second);
        Fixture f;
        f.connectCall();
        const QString speech = f.tone("Speech.wav", 1000, 8000);
        // Dates the first version two hours back. The rewritten file is then newer, dated either
        // now or one hour ago, while its length stays the same and cannot show the change.
        setModified(speech, -7200);
        // Records the caller speaking the file for one second and returns the mean level of the
        // recording. If the caller refuses to speak it returns -1, which lies outside the
        // tolerance of both expected levels. The 8000 frames measured are the full second at the
        // default rate.
        const auto spokenLevel = [&](const QString &saved) {
            f.device.StartCapture();
            if (!f.caller.speak(speech))
                return -1.0;
            f.clock.advance(1000);
            f.device.StopCapture();
            f.clock.advance(0);
            f.device.SaveCapture(saved);
            return meanAbs(saved, 0, 8000);
        };
        QVERIFY(qAbs(spokenLevel(f.dir.filePath("Rec1.wav")) - 5093) < 200);
        // Both rewrite rows match this prefix, and only the settled one goes on to have its time
        // set back.
        if (between.startsWith("rewrite"))
            f.tone("Speech.wav", 1000, 2000);
        if (between.endsWith("settled"))
            setModified(speech, -3600);
        QVERIFY(qAbs(spokenLevel(f.dir.filePath("Rec2.wav")) - second) < 200);
    }

    void captureFormatRefusesWhatCannotBeRecorded_data() {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::newRow("3 channels") << 3 << 8000 << 16;
        QTest::newRow("12 bits") << 1 << 8000 << 12;
        QTest::newRow("500 Hz") << 1 << 500 << 16;
    }
    void captureFormatRefusesWhatCannotBeRecorded() {
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(int, bits);
        Fixture f;
        // Sets a format other than the default 8000 Hz, so the check below can tell a format that
        // was kept from one that was reset to the default.
        f.device.SetCaptureFormat(1, 11025, 8);
        QVERIFY_THROWS_EXCEPTION(TelephonyError, f.device.SetCaptureFormat(channels, rate, bits));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(f.device.captureFormat(), (TelephonyDevice::CaptureFormat{1, 11025, 8}));
    }

    // Goes through the refusals in order: nothing recorded yet, still recording, and a directory
    // that does not exist. The last one must not cost the recording, as the same 500 ms are saved
    // successfully further down.
    void saveCaptureRefused() {
        Fixture f;
        f.connectCall();
        QVERIFY_THROWS_EXCEPTION(TelephonyError, f.device.SaveCapture(f.dir.filePath("a.wav")));
        f.device.StartCapture();
        f.clock.advance(500);
        QVERIFY_THROWS_EXCEPTION(TelephonyError, f.device.SaveCapture(f.dir.filePath("b.wav")));
        f.device.StopCapture();
        QVERIFY_THROWS_EXCEPTION(TelephonyError,
                                 f.device.SaveCapture(f.dir.filePath("missing/c.wav")));
        QVERIFY(!QFile::exists(f.dir.filePath("a.wav")));
        QVERIFY(!QFile::exists(f.dir.filePath("b.wav")));
        // A new recording replaces the old one, under the same name as well.
        const QString same = f.dir.filePath("same.wav");
        f.device.SaveCapture(same);
        f.device.StartCapture();
        f.clock.advance(1200);
        f.device.StopCapture();
        f.device.SaveCapture(same);
        // The result is the second recording alone. A length of 500 would mean the old file was
        // kept, and 1700 that the new one was appended.
        QCOMPARE(WaveFile::info(same).durationMs(), 1200);
    }

    // A caller who gives up before the line has answered adds "fail", because the connection the
    // line was armed for did not come about. After a connected call the two state events are all
    // there is.
    void callerHangsUp_data() {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("connected call") << true << QStringList{"state 14 normal", "state 0 last"};
        QTest::newRow("ringing call")
            << false << QStringList{"state 14 normal", "state 0 last", "fail"};
    }
    void callerHangsUp() {
        QFETCH(bool, answered);
        QFETCH(QStringList, expected);
        Fixture f;
        // Ring 3 would come at 12000, so after the 1000 ms below the unanswered call is still
        // ringing.
        f.device.setAnswerOnRing(answered ? 1 : 3);
        f.device.ArmAnswer();
        f.caller.ring("0161", "");
        f.clock.advance(1000);
        f.log.clear();
        f.caller.hangUp();
        f.clock.advance(30000);
        QCOMPARE(f.log.texts(), expected);
        QCOMPARE(f.device.CallState(), int(Tapi::StateIdle));
        // A hang-up at the far end does not count as cancelling. That mark comes from the line's
        // own DropCall.
        QVERIFY(!f.device.Cancelled());
        QCOMPARE(f.caller.call(), SimulatedCaller::Call::Idle);
    }

    void hangUpDuringRecordingLeavesTheRecordingToTheLine() {
        Fixture f;
        f.connectCall();
        // Without this the silence after the hang-up could end the recording, and the test would
        // not show who stops it.
        f.device.setTrimSeconds(0);
        f.device.StartCapture();
        f.caller.speak(f.tone("Speech.wav", 5000));
        f.clock.advance(1000);
        f.caller.hangUp();
        f.clock.advance(500);
        // The line sees the disconnect while still recording, and stops the recording itself.
        QCOMPARE(f.log.texts(), QStringList({"wave 3", "state 14 normal", "state 0 last"}));
        QCOMPARE(f.device.WaveState(), Tapi::WaveState::Recording);
        f.device.StopCapture();
        f.clock.advance(0);
        QCOMPARE(f.log.texts().mid(3), QStringList({"wave 4", "wave 5"}));
        const QString saved = f.dir.filePath("Call.wav");
        f.device.SaveCapture(saved);
        // The recording runs 1000 ms with the caller and 500 ms after the hang-up. The speech file
        // lasts 5 s but is cut off by the hang-up, so the frames from 8100 on are silent.
        QCOMPARE(WaveFile::info(saved).durationMs(), 1500);
        QVERIFY(meanAbs(saved, 0, 8000) > 4000);
        QVERIFY(meanAbs(saved, 8100, 12000) < 1);
    }

    void armingAfterTheCallerHungUpStopsWhatStillPlays() {
        Fixture f;
        f.connectCall();
        f.device.PlayPrompt(f.tone("Music.wav", 30000));
        f.caller.hangUp();
        f.clock.advance(1000);
        // The prompt plays on into the ended call until the line moves on.
        QCOMPARE(f.device.WaveState(), Tapi::WaveState::Playing);
        f.log.clear();
        f.device.ArmAnswer();
        // No caller rings any more, so the closing of the old prompt is all that may be reported
        // in this minute.
        f.clock.advance(60000);
        QCOMPARE(f.log.texts(), QStringList({"wave 1", "wave 2"}));
        QCOMPARE(f.device.WaveState(), Tapi::WaveState::Idle);
    }

    // "fail" appears where no connected call exists to be dropped: armed, closed, ringing,
    // dialling or already hung up. A prompt or recording in progress is closed first, and the
    // state event follows.
    void dropCall_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("connected call") << "connected" << QStringList{"state 0 last"};
        QTest::newRow("armed, no call") << "armed" << QStringList{"fail"};
        QTest::newRow("closed line") << "closed" << QStringList{"fail"};
        QTest::newRow("ringing call") << "ringing" << QStringList{"state 0 last", "fail"};
        QTest::newRow("after the caller hung up") << "hungup" << QStringList{"fail"};
        QTest::newRow("playing a prompt")
            << "playing" << QStringList{"wave 1", "wave 2", "state 0 last"};
        QTest::newRow("recording, kept for saving")
            << "recording" << QStringList{"wave 4", "wave 5", "state 0 last"};
        QTest::newRow("dialling") << "dialling" << QStringList{"state 0 last", "fail"};
    }
    void dropCall() {
        QFETCH(QString, situation);
        QFETCH(QStringList, expected);
        Fixture f;
        if (situation == "armed") {
            f.device.ArmAnswer();
        } else if (situation == "ringing") {
            f.device.setAnswerOnRing(3);
            f.device.ArmAnswer();
            f.caller.ring("0161", "");
        } else if (situation == "dialling") {
            f.device.DialNumber("123");
        } else if (situation != "closed") {
            // The remaining situations, including "connected" itself, start from an answered call.
            f.connectCall();
            if (situation == "hungup")
                f.caller.hangUp();
            if (situation == "playing")
                f.device.PlayPrompt(f.tone("Greeting.wav", 5000));
            if (situation == "recording") {
                f.device.StartCapture();
                f.caller.speak(f.tone("Speech.wav", 5000));
            }
        }
        f.clock.advance(1000);
        // The second before this lets the events of the preparation arrive, so that clearing the
        // log leaves DropCall's own events alone in it.
        f.log.clear();
        f.device.DropCall();
        // The mark is set by the call itself, before any event is delivered, so code that runs
        // right after DropCall can already rely on it.
        QVERIFY(f.device.Cancelled());
        f.clock.advance(60000);
        QCOMPARE(f.log.texts(), expected);
        QCOMPARE(f.device.CallState(), int(Tapi::StateIdle));
        QCOMPARE(f.device.line(), SimulatedDevice::Line::Closed);
        QCOMPARE(f.caller.call(), SimulatedCaller::Call::Idle);
        // Dropping the call ends the recording but does not discard it. It holds the 1000 ms
        // between its start and the drop and can be saved on the closed line.
        if (situation == "recording") {
            const QString saved = f.dir.filePath("Call.wav");
            f.device.SaveCapture(saved);
            QCOMPARE(WaveFile::info(saved).durationMs(), 1000);
        }
    }

    void cancelledMarkLastsUntilTheNextArmOrDial_data() {
        QTest::addColumn<bool>("dial");
        QTest::newRow("ArmAnswer") << false;
        QTest::newRow("DialNumber") << true;
    }
    // DropCall sets the mark even though the line is closed and there is nothing to drop. Time
    // alone does not clear it, but the next arm or dial does so at once.
    void cancelledMarkLastsUntilTheNextArmOrDial() {
        QFETCH(bool, dial);
        Fixture f;
        f.device.DropCall();
        f.clock.advance(5000);
        QVERIFY(f.device.Cancelled());
        if (dial)
            f.device.DialNumber("123");
        else
            f.device.ArmAnswer();
        QVERIFY(!f.device.Cancelled());
    }

    void openForSetup_data() {
        QTest::addColumn<bool>("replies");
        QTest::newRow("modem replies") << true;
        QTest::newRow("no reply") << false;
    }
    // A modem that replies is reported as one connect after SetupReplyMs. Without a reply nothing
    // is reported in ten seconds, neither a connect nor a failure, and the user of the device has
    // to end the attempt with DropCall, which reports "fail" in both cases.
    void openForSetup() {
        QFETCH(bool, replies);
        Fixture f;
        f.device.setModemReplies(replies);
        f.device.OpenForSetup();
        f.clock.advance(10000);
        QCOMPARE(f.eventsAt(),
                 replies
                     ? QStringList{QStringLiteral("connect@%1").arg(SimulatedDevice::SetupReplyMs)}
                     : QStringList{});
        f.device.DropCall();
        f.clock.advance(0);
        QCOMPARE(f.log.texts().last(), QStringLiteral("fail"));
    }

    void faxToneIsReportedOnlyWhileWatched_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<quint32>("modes");
        QTest::addColumn<bool>("reported");
        QTest::newRow("tone, then WatchMedia") << "tone-watch" << 0x28u << true;
        QTest::newRow("WatchMedia, then tone") << "watch-tone" << 0x28u << true;
        QTest::newRow("tone while ringing, then WatchMedia") << "ringing-watch" << 0x28u << true;
        // The watched modes are a set of bits. The fax tone is reported as media 32, which is
        // 0x20: 0x28 contains that bit and 0x08 does not.
        QTest::newRow("voice only watched") << "watch-tone" << 0x08u << false;
        QTest::newRow("never watched") << "tone" << 0u << false;
        QTest::newRow("tone in the caller's earlier call") << "earlier-call" << 0x28u << false;
    }
    // The line remembers a tone for the length of the call, so watching may begin after the tone
    // has sounded, even if it sounded while the call was still ringing. The rows vary the order of
    // the two steps.
    void faxToneIsReportedOnlyWhileWatched() {
        QFETCH(QString, order);
        QFETCH(quint32, modes);
        QFETCH(bool, reported);
        Fixture f;
        // Leaves behind a finished call in which a tone was sent. The next call must start without
        // it, or watching would report a fax that is not there.
        if (order == "earlier-call") {
            f.connectCall();
            f.caller.sendFaxTone();
            f.caller.hangUp();
            f.device.DropCall();
        }
        f.device.setAnswerOnRing(2);
        f.device.ArmAnswer();
        f.caller.ring("0161", "");
        if (order == "ringing-watch")
            QVERIFY(f.caller.sendFaxTone());
        // Reaches the second ring, on which the call is answered. The log is then cleared, so the
        // media event is the only one that can still turn up.
        f.clock.advance(6000);
        f.log.clear();
        if (order == "tone-watch" || order == "tone")
            QVERIFY(f.caller.sendFaxTone());
        f.clock.advance(1000);
        // A tone that nobody watches for stays unreported, also in the rows that report it later.
        QVERIFY(f.log.texts().isEmpty());
        if (order != "tone")
            f.device.WatchMedia(modes);
        if (order == "watch-tone")
            QVERIFY(f.caller.sendFaxTone());
        if (reported)
            f.caller.sendFaxTone(); // a fax machine keeps calling; the line hears it once
        f.clock.advance(5000);
        QCOMPARE(f.log.texts(), reported ? QStringList{"media 32"} : QStringList{});
    }

    // A file name is the month, the day and a four-digit number: the first fax of 21 December is
    // 12210001.fax. The number counts separately for each day, so a file from 21 December does not
    // push 5 March beyond 0001. Each page takes 10 s, with one page time as the minimum.
    void faxReception_data() {
        QTest::addColumn<bool>("faxMachine");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QDate>("day"); // null: the clock's own day, 21 December
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("expectedFile");
        QTest::addColumn<int>("lastsMs");
        QTest::newRow("two pages named by date") << true << 2 << QDate() << ""
                                                 << "12210001.fax" << 20000;
        QTest::newRow("next free number") << true << 1 << QDate() << "12210001.fax"
                                          << "12210002.fax" << 10000;
        QTest::newRow("the receiving day names it")
            << true << 1 << QDate(2027, 3, 5) << "12210001.fax"
            << "03050001.fax" << 10000;
        QTest::newRow("no pages still one page time") << true << 0 << QDate() << ""
                                                      << "12210001.fax" << 10000;
        QTest::newRow("voice caller: no fax comes") << false << 0 << QDate() << ""
                                                    << "" << 35000;
    }
    void faxReception() {
        QFETCH(bool, faxMachine);
        QFETCH(int, pages);
        QFETCH(QDate, day);
        QFETCH(QString, existing);
        QFETCH(QString, expectedFile);
        QFETCH(int, lastsMs);
        Fixture f;
        RecordingWriter writer;
        f.device.setFaxPageWriter(&writer);
        f.device.setFaxDirectory(f.dir.path());
        // The date has to be set before the fax is received, because the file is named after the
        // receiving day.
        if (day.isValid())
            f.clock.setDateTime(QDateTime(day, QTime(9, 0)));
        // An empty file is enough, since all that matters is that its name is taken.
        if (!existing.isEmpty()) {
            QFile file(f.dir.filePath(existing));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        f.connectCall();
        QStringList images;
        for (int p = 1; p <= pages; ++p)
            images << QStringLiteral("page%1.png").arg(p);
        if (faxMachine)
            f.caller.sendFaxTone(images);
        // The receiver can only be started on a line that has been switched to data, as
        // faxReceiverRefused shows.
        f.device.SwitchToData();
        const qint64 start = f.clock.nowMs();
        f.device.StartFaxReceive();
        f.clock.advance(100000);
        // The first and last fax events arrive even if no fax comes. For a voice caller the last
        // one follows after 35000 ms, and no file is written.
        QCOMPARE(f.eventsAt(), QStringList({QStringLiteral("fax first@%1").arg(start),
                                            QStringLiteral("fax last@%1").arg(start + lastsMs)}));
        if (expectedFile.isEmpty()) {
            QVERIFY(writer.files.isEmpty());
            QVERIFY(f.device.lastFaxFile().isEmpty());
        } else {
            QCOMPARE(writer.files, QStringList{f.dir.filePath(expectedFile)});
            QCOMPARE(writer.pages, QList<QStringList>{images});
            QCOMPARE(writer.dates.size(), 1);
            QCOMPARE(writer.dates.first(), day.isValid() ? day : QDate(2026, 12, 21));
            QCOMPARE(f.device.lastFaxFile(), f.dir.filePath(expectedFile));
        }
    }

    // Each step meets the condition that the previous attempt lacked: first a call, then data
    // mode, and finally a fax directory that exists. None of the refusals leaves an event behind.
    void faxReceiverRefused() {
        Fixture f;
        QVERIFY_THROWS_EXCEPTION(TelephonyError, f.device.SwitchToData());
        f.connectCall();
        QVERIFY_THROWS_EXCEPTION(TelephonyError, f.device.StartFaxReceive());
        f.device.SwitchToData();
        f.device.setFaxDirectory(f.dir.filePath("nowhere"));
        QVERIFY_THROWS_EXCEPTION(TelephonyError, f.device.StartFaxReceive());
        f.clock.advance(60000);
        QVERIFY(f.log.texts().isEmpty());
    }

    void dialling_data() {
        QTest::addColumn<QList<Outcome>>("script");
        QTest::addColumn<Outcome>("standing");
        QTest::addColumn<int>("maxAttempts");
        QTest::addColumn<QStringList>("expected");
        // The called telephone rings from 3000 and answers two ring intervals later: 3000 + 2 *
        // 6000 = 15000.
        const QStringList answered{"state 3 first@0", "state 4@500",   "state 9@2000",
                                   "state 5@3000",    "state 8@15000", "connect@15000"};
        QTest::newRow("answered after two rings")
            << QList<Outcome>{} << Outcome::Answer << 3 << answered;
        // Lists the events of one busy attempt that starts at `at`. Busy, disconnect and idle
        // share the time at + 3000. "first" and "last" mark the ends of the whole dialling and not
        // of each attempt, and for the same reason the final attempt ends with "fail" where the
        // others announce a retry.
        const auto busyAttempt = [](qint64 at, bool first, bool last) {
            QStringList e{QStringLiteral("state 3%1@%2").arg(first ? " first" : "").arg(at),
                          QStringLiteral("state 4@%1").arg(at + 500),
                          QStringLiteral("state 9@%1").arg(at + 2000),
                          QStringLiteral("state 6@%1").arg(at + 3000),
                          QStringLiteral("state 14 busy@%1").arg(at + 3000),
                          QStringLiteral("state 0%1@%2").arg(last ? " last" : "").arg(at + 3000)};
            e << (last ? QStringLiteral("fail@%1").arg(at + 3000)
                       : QStringLiteral("retry 60@%1").arg(at + 3000));
            return e;
        };
        // An attempt ends 3000 ms after it starts, and the next follows 60 s later. The starts are
        // therefore 0, 63000 and 126000, and the failure comes at 129000.
        QTest::newRow("busy: three attempts RetryWait apart")
            << QList<Outcome>{} << Outcome::Busy << 3
            << busyAttempt(0, true, false) + busyAttempt(63000, false, false) +
                   busyAttempt(126000, false, true);
        QTest::newRow("busy with one attempt")
            << QList<Outcome>{} << Outcome::Busy << 1 << busyAttempt(0, true, true);
        QStringList busyThenAnswered = busyAttempt(0, true, false);
        // Appends the answered call moved to the second attempt's start, so its connect at 15000
        // becomes 78000. The first entry is left out because it carries " first", which a second
        // attempt does not have.
        for (const QString &e : answered.mid(1)) {
            const auto at = e.lastIndexOf('@');
            busyThenAnswered << e.left(at + 1) +
                                    QString::number(63000 + e.mid(at + 1).toLongLong());
        }
        // A busy attempt with a retry has seven entries, at indexes 0 to 6, so index 7 is where
        // the second attempt begins. The dial tone goes in there without " first".
        busyThenAnswered.insert(7, "state 3@63000");
        QTest::newRow("busy, then answered")
            << QList<Outcome>{Outcome::Busy} << Outcome::Answer << 3 << busyThenAnswered;
        // The telephone rings from 3000 for 60 s before the attempt is given up at 63000. Three
        // attempts are allowed, but only a busy line is tried again.
        QTest::newRow("no answer: no retry")
            << QList<Outcome>{} << Outcome::NoAnswer << 3
            << QStringList{
                   "state 3 first@0",          "state 4@500",        "state 9@2000", "state 5@3000",
                   "state 14 no answer@63000", "state 0 last@63000", "fail@63000"};
    }
    void dialling() {
        QFETCH(QList<Outcome>, script);
        QFETCH(Outcome, standing);
        QFETCH(int, maxAttempts);
        QFETCH(QStringList, expected);
        Fixture f;
        f.device.setMaxAttempts(maxAttempts);
        f.device.setRetryWait(60);
        f.caller.setDialOutcome(standing);
        // Scripted outcomes are used up first, one for each attempt, and the standing outcome
        // applies after that. With Busy in the script and Answer standing, the first attempt is
        // busy and the second is answered.
        f.caller.scriptDialOutcomes(script);
        f.device.DialNumber("9 0161 496 0000");
        QVERIFY(f.device.IsOutgoing());
        QCOMPARE(f.device.CurrentNumber(), QStringLiteral("9 0161 496 0000"));
        f.clock.advance(300000);
        QCOMPARE(f.eventsAt(), expected);
    }

    void diallingStatusTexts() {
        Fixture f;
        f.device.setMaxAttempts(2);
        f.device.setRetryWait(30);
        f.caller.scriptDialOutcomes({Outcome::Busy});
        f.device.DialNumber("9 123");
        // The second attempt starts at 3000 + 30000 = 33000 and is answered at 48000, so a minute
        // covers it all.
        f.clock.advance(60000);
        QCOMPARE(f.log.statusTexts(),
                 QStringList({"Dialtone detected", "Dialing...", "Proceeding...",
                              "Called number is busy", "Call disconnected (busy)", "Line is idle",
                              "Waiting for retry in 30 seconds", "Dialtone detected", "Dialing...",
                              "Proceeding...", "Ringback detected", "Connected!"}));
    }

    void calledTelephoneAnswersOrRejectsByHand_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("answered at once") << true << QStringList{"state 8@4000", "connect@4000"};
        QTest::newRow("rejected") << false
                                  << QStringList{"state 14 rejected@4000", "state 0 last@4000",
                                                 "fail@4000"};
    }
    void calledTelephoneAnswersOrRejectsByHand() {
        QFETCH(bool, answer);
        QFETCH(QStringList, expected);
        Fixture f;
        // With NoAnswer the telephone keeps ringing by itself, so an answer in this test can come
        // only from the hand.
        f.caller.setDialOutcome(Outcome::NoAnswer);
        QVERIFY(!f.caller.answer());
        f.device.DialNumber("123");
        // The called telephone rings from 3000 on, so at 4000 there is a call to answer or reject.
        // The result is reported at that same time, without a delay.
        f.clock.advance(4000);
        QCOMPARE(f.caller.call(), SimulatedCaller::Call::BeingCalled);
        f.log.clear();
        if (answer)
            QVERIFY(f.caller.answer());
        else
            f.caller.hangUp();
        f.clock.advance(100000);
        QCOMPARE(f.eventsAt(), expected);
    }

    // pressKey tells by its result whether the key went out. Without a call it is refused, and so
    // is a character that is not a telephone key. A lower case letter is accepted and reported in
    // upper case.
    void keysReachTheLineOnlyInACall() {
        Fixture f;
        QVERIFY(!f.caller.pressKey('1'));
        f.connectCall();
        QVERIFY(!f.caller.pressKey('x'));
        QVERIFY(f.caller.pressKey('#'));
        QVERIFY(f.caller.pressKey('d'));
        f.clock.advance(0);
        QCOMPARE(f.log.texts(), QStringList({"key #", "key D"}));
    }

    // Operations queue their events and return before any handler runs. A handler may itself wait
    // on the clock, and the events queued behind its own must then be delivered inside that wait,
    // or it would run into its time limit.
    void eventsComeAfterTheOperationInOrderAlsoInsideAWait() {
        Fixture f;
        f.connectCall();
        QStringList seen;
        bool playClosed = false;
        connect(&f.device, &TelephonyDevice::OnTapiWaveNotify, this, [&](int msg) {
            seen << QStringLiteral("wave %1").arg(msg);
            playClosed = playClosed || msg == Tapi::WavePlayClosed;
        });
        // A key handler that stops and waits for the player to close, as the line's do.
        connect(&f.device, &TelephonyDevice::OnTapiDTMF, this, [&](QChar key) {
            seen << QStringLiteral("key %1 begins").arg(key);
            // The key has stopped the prompt, but its closing events are still queued when this
            // handler runs. The wait has to deliver them, and returns false if they do not come
            // within 1000 ms.
            QVERIFY(f.clock.waitUntil([&] { return playClosed; }, 1000));
            seen << QStringLiteral("key %1 ends").arg(key);
        });
        f.device.PlayPrompt(f.tone("Greeting.wav", 5000));
        QVERIFY(seen.isEmpty());
        // Running the event loop is enough to deliver what is due. The clock has not moved since
        // PlayPrompt.
        QCoreApplication::processEvents();
        QCOMPARE(seen, QStringList{"wave 0"});
        f.caller.pressKey('1');
        f.clock.advance(0);
        // Both wave events lie between the beginning and the end of the key handler, which shows
        // that they were delivered from within its wait.
        QCOMPARE(seen, QStringList({"wave 0", "key 1 begins", "wave 1", "wave 2", "key 1 ends"}));
    }

    void callStateIsThatOfTheEventBeingDelivered() {
        Fixture f;
        f.connectCall();
        QList<int> states;
        connect(&f.device, &TelephonyDevice::OnTapiStatus, this,
                [&] { states << f.device.CallState(); });
        f.caller.hangUp();
        // Both events are queued at once; each handler still sees its own state.
        f.clock.advance(0);
        QCOMPARE(states, QList<int>({Tapi::StateDisconnected, Tapi::StateIdle}));
    }

    void registryCreatesDevicesByName() {
        ManualClock clock;
        DeviceRegistry registry;
        QVERIFY(registry.names().isEmpty());
        // An empty name asks for the default device. With nothing registered there is none, and
        // the result is null, as it is for an unknown name further down.
        QVERIFY(!registry.create(QString(), clock));
        registry.add(DeviceRegistry::simulatedTelephoneName(),
                     [](Clock &c) { return SimulatedDevice::withFaxFiles(c); });
        QCOMPARE(registry.names(), QStringList{"Simulated Telephone"});
        QCOMPARE(registry.defaultName(), QStringLiteral("Simulated Telephone"));
        // The exact name, the name in another case and the empty name all lead to the same device.
        // It reports the registered spelling whichever way it was asked for.
        for (const QString &name : {QStringLiteral("Simulated Telephone"),
                                    QStringLiteral("simulated telephone"), QString()}) {
            auto device = registry.create(name, clock);
            QVERIFY(qobject_cast<SimulatedDevice *>(device.get()));
            QCOMPARE(device->SelectedDevice(), QStringLiteral("Simulated Telephone"));
            QVERIFY(device->EnableVoice());
        }
        QVERIFY(!registry.create("USRobotics Voice Modem", clock));

        // Counts the runs of the factory. Registering a device and listing the names must not
        // create one, so the single create below leaves the count at 1.
        int made = 0;
        registry.add("Second Line", [&made](Clock &c) {
            ++made;
            return std::make_unique<SimulatedDevice>(c);
        });
        QCOMPARE(registry.names(), QStringList({"Simulated Telephone", "Second Line"}));
        QCOMPARE(registry.create("SECOND LINE", clock)->SelectedDevice(),
                 QStringLiteral("Second Line"));
        QCOMPARE(made, 1);
    }
};

// Creates an application object without a GUI, which the event loop in these tests needs. The moc
// file is included below because the class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestSimulatedDevice)
#include "tst_simulateddevice.moc"
