// The desk player over a sound output that the test pulls, as the sound device would.

#include "SoundFixtures.h"
#include "audio/PlayerPanel.h"
#include "audio/SoundPlayer.h"
#include "common/UserPrompts.h"
#include "support/FakeAudioOutput.h"
#include "support/ScriptedPrompts.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Mode = WavePlayer::Mode;

namespace {

// The player owns the output; the plain pointer lets the test pull sound from it and is valid as
// long as the player lives. It is declared first because members are initialised in that order and
// the player is built from it.
struct Bench {
    FakeAudioOutput *output = new FakeAudioOutput;
    SoundPlayer player{std::unique_ptr<AudioOutput>(output)};
    QList<std::pair<Mode, bool>> notes;

    Bench() {
        QObject::connect(&player, &WavePlayer::notified, [this](Mode mode, bool failed) {
            notes.append({mode, failed});
        });
    }
    // With no note yet it gives NotReady, so a test that expects Stopped fails when the player
    // stayed silent.
    std::pair<Mode, bool> lastNote() const {
        return notes.isEmpty() ? std::pair{Mode::NotReady, false} : notes.last();
    }
};

} // namespace

class TstSoundPlayer : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_tone; // 2 s of 8 kHz mono

private slots:
    void initTestCase() {
        m_tone = m_dir.filePath("tone.wav");
        // The byte counts below follow from this file: 8 samples or 16 bytes per millisecond,
        // 32000 bytes in all. The tests share it and only read it.
        QVERIFY(writeSine(m_tone, 8000, 1, 16000));
    }

    void openingTouchesNoSoundDevice() {
        Bench b;
        QVERIFY(b.player.open(m_tone));
        // Opening a file leaves the device alone; play() is what opens it, so length and position
        // are known beforehand.
        QCOMPARE(b.output->opens(), 0);
        QCOMPARE(b.player.mode(), Mode::Stopped);
        QCOMPARE(b.lastNote(), std::pair(Mode::Stopped, false));
        QCOMPARE(b.player.duration(), 2000);
        QCOMPARE(b.player.position(), 0);
        QCOMPARE(b.player.fileName(), m_tone);
    }

    void aFileThatWillNotOpenLeavesThePlayerClosed() {
        Bench b;
        QVERIFY(b.player.open(m_tone));
        // A failed open also drops the file that was open before; play() afterwards must not fall
        // back on it or touch the device.
        QVERIFY(!b.player.open(m_dir.filePath("gone.wav")));
        QVERIFY(!b.player.isOpen());
        QCOMPARE(b.player.mode(), Mode::NotReady);
        QCOMPARE(b.player.errorText(),
                 "Cannot open " + m_dir.filePath("gone.wav") + ": the file does not exist.");
        b.player.play();
        QCOMPARE(b.output->opens(), 0);
    }

    // Played to the end: every sample goes out once, the player stops at the end and tells it.
    void playsTheWholeFileAndStopsAtTheEnd() {
        Bench b;
        QVERIFY(b.player.open(m_tone));
        QSignalSpy moved(&b.player, &WavePlayer::positionChanged);
        b.player.play();
        QCOMPARE(b.player.mode(), Mode::Playing);
        QCOMPARE(b.output->wanted(), (PcmFormat{8000, 1}));
        QByteArray first = b.output->pull(8000); // half a second
        QCOMPARE(b.player.position(), 500);
        // The time shown follows the device: each pull tells what it has played.
        first += b.output->pull(2);
        // The 2-byte pull hands over one sample, an eighth of a millisecond, yet it makes the
        // player report the 8000 bytes before it: 8000 / 16 = 500.
        QCOMPARE(moved.last().first().toLongLong(), 500);
        const QByteArray rest = b.output->pullAll();
        QCOMPARE(first.size() + rest.size(), 32000);
        QCOMPARE(b.player.mode(), Mode::Stopped);
        QCOMPARE(b.lastNote(), std::pair(Mode::Stopped, false));
        // Reaching the end keeps the position there; it is the next play() that goes back to 0,
        // not the stop.
        QCOMPARE(b.player.position(), 2000);
        // Play again starts over.
        b.player.play();
        QCOMPARE(b.player.position(), 0);
        QCOMPARE(b.output->pullAll().size(), 32000);
    }

    void pauseHoldsAndPlayGoesOn() {
        Bench b;
        QVERIFY(b.player.open(m_tone));
        b.player.play();
        const QByteArray first = b.output->pull(4000);
        b.player.pause();
        QCOMPARE(b.player.mode(), Mode::Paused);
        QVERIFY(b.output->isSuspended());
        // A suspended output gives nothing, and the final sum of 4000 and 28000 bytes shows that
        // this pull used up no sound.
        QVERIFY(b.output->pull(4000).isEmpty());
        QCOMPARE(b.player.position(), 250);
        b.player.play();
        QCOMPARE(b.player.mode(), Mode::Playing);
        // Pause keeps the device open, so going on needs no second open; after stop() the count
        // would be 2.
        QCOMPARE(b.output->opens(), 1);
        QCOMPARE(first.size() + b.output->pullAll().size(), 32000);
    }

    // Stop lets go of the device and keeps the place; play goes on from there.
    void stopKeepsThePlace() {
        const auto written = sine(8000, 1, 16000);
        Bench b;
        QVERIFY(b.player.open(m_tone));
        b.player.play();
        (void)b.output->pull(8000);
        b.player.stop();
        QCOMPARE(b.player.mode(), Mode::Stopped);
        QVERIFY(!b.output->isOpen());
        QCOMPARE(b.player.position(), 500);
        b.player.play();
        QCOMPARE(b.output->opens(), 2);
        const auto rest = samplesOf(b.output->pullAll());
        // The place was 500 ms, which is frame 4000, so 16000 - 4000 = 12000 samples are left.
        QCOMPARE(rest.size(), std::size_t(12000));
        QVERIFY(std::abs(rest[0] - written[4000] * 32767.0f) <= 1.0f);
    }

    void backToTheStart_data() {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("mode");
        QTest::newRow("while playing: plays on from the start") << true << int(Mode::Playing);
        QTest::newRow("while stopped: stays stopped") << false << int(Mode::Stopped);
    }
    void backToTheStart() {
        QFETCH(bool, playing);
        QFETCH(int, mode);
        Bench b;
        QVERIFY(b.player.open(m_tone));
        b.player.play();
        (void)b.output->pull(8000);
        if (!playing)
            b.player.stop();
        // In the playing row the full 32000 bytes must follow, with nothing from the old place in
        // front of them; in the stopped row the kept 500 ms goes back to 0.
        b.player.toStart();
        QCOMPARE(int(b.player.mode()), mode);
        QCOMPARE(b.player.position(), 0);
        QCOMPARE(b.lastNote(), std::pair(Mode(mode), false));
        if (playing)
            QCOMPARE(b.output->pullAll().size(), 32000);
    }

    // A device that takes another format gets it, converted.
    void aDeviceOfAnotherFormatGetsTheSoundConverted() {
        Bench b;
        b.output->takeOnly({48000, 2});
        QVERIFY(b.player.open(m_tone));
        b.player.play();
        const auto out = samplesOf(b.output->pullAll());
        // 2 s at 48 kHz are 96000 frames or 192000 samples, give or take 1 percent. The cast comes
        // first because subtracting from an unsigned size would wrap when the sound is short.
        QVERIFY(std::abs(qint64(out.size()) - 2 * 96000) <= 2 * 960);
        QVERIFY(std::abs(pitchOf(out, 2, 1, 48000) - 440.0) < 3.0);
        QCOMPARE(b.player.mode(), Mode::Stopped);
    }

    void noSoundOutputFailsThePlayAndKeepsTheFile_data() {
        QTest::addColumn<bool>("atOpen");
        QTest::newRow("no device at play") << true;
        QTest::newRow("device breaks while playing") << false;
    }
    void noSoundOutputFailsThePlayAndKeepsTheFile() {
        QFETCH(bool, atOpen);
        const QString why = "No sound output: no sound device or sound server was found.";
        Bench b;
        QVERIFY(b.player.open(m_tone));
        // The first row fails inside play(), when the device is opened; the second fails after
        // 8000 bytes, with the device already open.
        if (atOpen) {
            b.output->refuse(why);
            b.player.play();
        } else {
            b.player.play();
            (void)b.output->pull(8000);
            b.output->breakDown(why);
            QVERIFY(!b.output->isOpen());
            QCOMPARE(b.player.position(), 500);
        }
        // A failure is told as Stopped with the flag set, not as NotReady, because the file is
        // still open.
        QCOMPARE(b.lastNote(), std::pair(Mode::Stopped, true));
        QCOMPARE(b.player.errorText(), why);
        QVERIFY(b.player.isOpen());
        QCOMPARE(b.player.mode(), Mode::Stopped);
    }

    // The panel tells the user why nothing plays, and shows the time.
    void panelShowsWhyNothingPlaysAndTheTime() {
        Bench b;
        ScriptedPrompts prompts;
        PlayerPanel panel(b.player, prompts, "Status :");
        QSignalSpy times(&panel, &PlayerPanel::timeChanged);
        QVERIFY(panel.openFile(m_tone));
        QCOMPARE(panel.timeText(), "0:00 / 0:02");
        b.player.play();
        (void)b.output->pull(16000);
        (void)b.output->pull(2);
        // 16000 bytes are 1000 ms, and the 2-byte pull after them makes the panel tell that time.
        QCOMPARE(times.last().first().toString(), "0:01 / 0:02");
        // Stopping first lets go of the device, so panel.play() has to open it again and meets the
        // refusal.
        b.player.stop();
        b.output->refuse("No sound output: the sound device could not be opened.");
        panel.play();
        QCOMPARE(panel.status(), "Status : Error");
        // One failure may bring up one message only, though the status line reports it as well.
        QCOMPARE(prompts.shown().size(), 1);
        QCOMPARE(prompts.shown().first().kind, "error");
        QCOMPARE(prompts.shown().first().text,
                 "No sound output: the sound device could not be opened.");
        panel.close();
        QCOMPARE(times.last().first().toString(), "0:00 / 0:00");
    }

    void timeTexts_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        // Parts of a second are cut off, not rounded: 999 ms is still 0:00.
        QTest::newRow("just under a second") << qint64(999) << "0:00";
        QTest::newRow("minutes") << qint64(754000) << "12:34";
        // 3665 s are 1 h, 1 min and 5 s; the minutes get a leading zero once hours stand in front.
        QTest::newRow("an hour") << qint64(3600000 + 65000) << "1:01:05";
        QTest::newRow("negative") << qint64(-5) << "0:00";
    }
    void timeTexts() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(wavePlayerTime(ms), text);
    }
};

QTEST_GUILESS_MAIN(TstSoundPlayer)
#include "tst_soundplayer.moc"
