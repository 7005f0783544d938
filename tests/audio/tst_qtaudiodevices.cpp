// The real sound output and input on a machine where no sound server answers (the test points the
// sound client at a socket that nothing listens on): play says why, nothing crashes or hangs.

#include "SoundFixtures.h"
#include "audio/QtAudioInput.h"
#include "audio/QtAudioOutput.h"
#include "audio/SoundPlayer.h"
#include "audio/SoundRecorder.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

class TstQtAudioDevices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"),
                 "run through ctest: the test must not reach a real sound server");
    }

    void openingWithoutSoundSaysWhy() {
        QtAudioOutput output;
        const QString why = output.open({8000, 1});
        QVERIFY2(why.startsWith("No sound output: "), qPrintable(why));
        QVERIFY(why.size() > QStringLiteral("No sound output: ").size());
        QBuffer source;
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(output.start(source).startsWith("No sound output: "));
        output.close();
    }

    void playerWithoutSoundFailsThePlayOnly() {
        QTemporaryDir dir;
        const QString tone = dir.filePath("tone.wav");
        QVERIFY(writeSine(tone, 8000, 1, 8000));
        SoundPlayer player(std::make_unique<QtAudioOutput>());
        QList<bool> failures;
        connect(&player, &WavePlayer::notified,
                [&](WavePlayer::Mode, bool failed) { failures.append(failed); });
        QVERIFY(player.open(tone));
        player.play();
        QCOMPARE(failures, (QList<bool>{false, true}));
        QVERIFY(player.errorText().startsWith("No sound output: "));
        QCOMPARE(player.mode(), WavePlayer::Mode::Stopped);
        // The player still works for the rest of the dialog.
        player.toStart();
        QCOMPARE(player.position(), 0);
        QVERIFY(player.isOpen());
    }

    void recorderWithoutSoundSaysWhyAndLeavesNoFile() {
        QTemporaryDir dir;
        SoundRecorder recorder(std::make_unique<QtAudioInput>());
        const QString why = recorder.start(dir.filePath("rec.wav"), {8000, 1});
        QVERIFY2(why.startsWith("No sound input: "), qPrintable(why));
        QVERIFY(!recorder.isRecording());
        QVERIFY(!QFile::exists(dir.filePath("rec.wav")));
    }
};

QTEST_GUILESS_MAIN(TstQtAudioDevices)
#include "tst_qtaudiodevices.moc"
