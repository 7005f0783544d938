// Reading sound files and turning them into the PCM a sound device takes.

#include "SoundFixtures.h"
#include "audio/PcmStream.h"
#include "audio/SoundFile.h"

#include <QTemporaryDir>
#include <QTest>
#include <cstring>

// All slots share one temporary directory, so files of one row are still there for the next. No
// slot may create missing.wav, which has to stay absent.
class TstSoundConversion : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Takes the first empty read as the end of the stream. 1000 bytes are 500 mono or 250 stereo
    // frames of 16-bit samples, so a request never cuts a frame in those layouts.
    static QByteArray readAll(PcmStream &stream) {
        QByteArray all;
        for (QByteArray part; !(part = stream.read(1000)).isEmpty();)
            all += part;
        return all;
    }

private slots:
    void filesThatCannotBeOpenedSayWhy_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing.wav"
                                 << "the file does not exist.";
        QTest::newRow("a directory") << "folder"
                                     << "it is not a file.";
        // An empty reason leaves the wording open: the test then only asks that some text follows
        // the path.
        QTest::newRow("text") << "notes.wav"
                              << "";
        QTest::newRow("empty") << "empty.wav"
                               << "";
        QTest::newRow("cut after the header") << "cut.wav"
                                              << "";
    }
    void filesThatCannotBeOpenedSayWhy() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QVERIFY(QDir(m_dir.path()).mkpath("folder"));
        QFile notes(path("notes.wav"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("RIFF....WAVEnot really");
        notes.close();
        QFile empty(path("empty.wav"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(writeSine(path("whole.wav"), 8000, 1, 800));
        QFile whole(path("whole.wav"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile cut(path("cut.wav"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // 20 bytes hold the 12-byte RIFF header and the 8-byte head of the first chunk, so neither
        // the format nor any sample gets into the copy.
        cut.write(whole.read(20));
        cut.close();

        QString why;
        QVERIFY(!SoundFile::open(path(name), why));
        QVERIFY2(why.startsWith("Cannot open " + path(name) + ": "), qPrintable(why));
        if (!reason.isEmpty())
            QCOMPARE(why, "Cannot open " + path(name) + ": " + reason);
        else
            QVERIFY(why.size() > ("Cannot open " + path(name) + ": ").size());
    }

    // Whatever the encoding, the samples come out as written.
    void encodingsReadAsWritten_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        // Largest error allowed for one sample, as a part of full scale. For the integer PCM rows
        // it is one step of the encoding: 16 bits give 1/32768 and 8 bits 1/128.
        QTest::addColumn<double>("tolerance");
        QTest::newRow("16-bit 8 kHz mono")
            << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 8000 << 1 << 1.0 / 32768;
        QTest::newRow("8-bit 11 kHz mono")
            << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 11025 << 1 << 1.0 / 128;
        // A-law and mu-law steps widen with the level. Between a quarter and half of full scale
        // some sixteen steps cover 0.25, about 0.0156 each, so 0.02 leaves room for little more
        // than one.
        QTest::newRow("A-law 8 kHz") << (SF_FORMAT_WAV | SF_FORMAT_ALAW) << 8000 << 1 << 0.02;
        QTest::newRow("mu-law 8 kHz") << (SF_FORMAT_WAV | SF_FORMAT_ULAW) << 8000 << 1 << 0.02;
        QTest::newRow("24-bit 44.1 kHz stereo")
            << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 44100 << 2 << 1.0 / 8388608;
        QTest::newRow("float 48 kHz stereo")
            << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 48000 << 2 << 1e-6;
        QTest::newRow("FLAC") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << 16000 << 1 << 1.0 / 32768;
    }
    void encodingsReadAsWritten() {
        QFETCH(int, format);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(double, tolerance);
        const qint64 frames = rate / 2;
        const auto written = sine(rate, channels, frames);
        QVERIFY(writeSound(path("tone"), format, rate, channels, written));
        QString why;
        // The name carries no extension, so WAV and FLAC have to be told apart by their content.
        const auto file = SoundFile::open(path("tone"), why);
        QVERIFY2(file, qPrintable(why));
        QCOMPARE(file->sampleRate(), rate);
        QCOMPARE(file->channels(), channels);
        QCOMPARE(file->frames(), frames);
        // Milliseconds are rounded down: the 11025 Hz row has 5512 frames, and 5512 * 1000 / 11025
        // gives 499, not 500.
        QCOMPARE(file->durationMs(), frames * 1000 / rate);
        // The buffer counts samples while read() counts frames: half a second of 44.1 kHz stereo
        // is 22050 frames but 44100 floats.
        std::vector<float> read(written.size());
        QCOMPARE(file->read(read.data(), frames), frames);
        for (std::size_t i = 0; i < read.size(); ++i)
            QVERIFY2(
                std::abs(read[i] - written[i]) <= tolerance,
                qPrintable(
                    QStringLiteral("sample %1: %2 for %3").arg(i).arg(read[i]).arg(written[i])));
        QCOMPARE(file->read(read.data(), frames), 0);
    }

    // The device's own format: the file's samples as 16-bit PCM, exactly.
    void sameFormatPassesThroughExactly() {
        const auto written = sine(8000, 1, 12345);
        QVERIFY(writeSound(path("same.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, written));
        QString why;
        const auto file = SoundFile::open(path("same.wav"), why);
        QVERIFY(file);
        PcmStream stream(*file, {8000, 1});
        // Unbuffered keeps QIODevice from reading ahead into a buffer of its own, so the requested
        // sizes reach the stream.
        QVERIFY(stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        const auto out = samplesOf(readAll(stream));
        // The sizes must agree before the loop uses one index for both. One step of difference is
        // allowed because scales of 32767 and 32768 differ: 0.5 becomes 16383.5 on one and 16384
        // on the other.
        QCOMPARE(out.size(), written.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            QVERIFY(std::abs(out[i] - written[i] * 32767.0f) <= 1.0f);
        QVERIFY(stream.atEnd());
    }

    // Another rate or channel count: the length and the pitch stay, each channel is right.
    void otherFormatsAreConverted_data() {
        QTest::addColumn<int>("fromRate");
        QTest::addColumn<int>("fromChannels");
        QTest::addColumn<int>("toRate");
        QTest::addColumn<int>("toChannels");
        QTest::newRow("8 kHz mono to 48 kHz stereo") << 8000 << 1 << 48000 << 2;
        QTest::newRow("8 kHz mono to 44.1 kHz mono") << 8000 << 1 << 44100 << 1;
        QTest::newRow("44.1 kHz stereo to 8 kHz mono") << 44100 << 2 << 8000 << 1;
        QTest::newRow("same rate, mono to stereo") << 16000 << 1 << 16000 << 2;
        QTest::newRow("22.05 kHz stereo to 48 kHz stereo") << 22050 << 2 << 48000 << 2;
    }
    void otherFormatsAreConverted() {
        QFETCH(int, fromRate);
        QFETCH(int, fromChannels);
        QFETCH(int, toRate);
        QFETCH(int, toChannels);
        const qint64 frames = fromRate; // one second
        QVERIFY(writeSine(path("tone.wav"), fromRate, fromChannels, frames));
        QString why;
        const auto file = SoundFile::open(path("tone.wav"), why);
        QVERIFY(file);
        PcmStream stream(*file, {toRate, toChannels});
        QVERIFY(stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        const QByteArray pcm = readAll(stream);
        QCOMPARE(pcm.size() % (2 * toChannels), 0);
        const auto out = samplesOf(pcm);
        const qint64 outFrames = qint64(out.size()) / toChannels;
        // One second goes in, so about toRate frames should come out. Resampling may gain or lose
        // a little at the ends, and 1 percent allows 480 frames at 48 kHz.
        QVERIFY2(std::abs(outFrames - toRate) <= toRate / 100,
                 qPrintable(QStringLiteral("%1 frames").arg(outFrames)));
        for (int c = 0; c < toChannels; ++c) {
            // Samples passed on without a change of rate would show up here: 8 kHz data played at
            // 48 kHz sounds six times higher, at 2640 Hz.
            const double pitch = pitchOf(out, toChannels, c, toRate);
            QVERIFY2(std::abs(pitch - 440.0) < 3.0, qPrintable(QStringLiteral("%1 Hz").arg(pitch)));
        }
        // The level stays: a sine of half scale peaks near 16384.
        const auto [low, high] = std::minmax_element(out.begin(), out.end());
        // Adding two equal channels instead of averaging them would peak near 32767, and halving a
        // lone one near 8192; both fall outside the band.
        QVERIFY2(*high > 15500 && *high < 17300, qPrintable(QString::number(*high)));
        QVERIFY(*low < -15500 && *low > -17300);
    }

    // Reads of any size give whole frames, so the channels never swap.
    void readsGiveWholeFrames() {
        // The file is mono despite its name. Both output channels must then carry the same sample,
        // so a slip by a single sample makes the pairs compared at the end differ.
        QVERIFY(writeSine(path("stereo.wav"), 8000, 1, 4000));
        QString why;
        const auto file = SoundFile::open(path("stereo.wav"), why);
        QVERIFY(file);
        PcmStream stream(*file, {8000, 2});
        QVERIFY(stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QByteArray all;
        // Sizes that are not whole frames, as a device might ask.
        for (int size : {7, 3, 1001, 2, 4095, 9})
            for (QByteArray part = stream.read(size); !part.isEmpty(); part = stream.read(size)) {
                // A stereo frame takes 4 bytes. A request for 7 can give 4 at most, and requests
                // for 3 or 2 can only come back empty, which here does not mean the end of the
                // sound.
                QCOMPARE(part.size() % 4, 0);
                all += part;
                if (all.size() > 4000)
                    break;
            }
        all += readAll(stream);
        const auto out = samplesOf(all);
        QCOMPARE(out.size(), std::size_t(8000));
        for (std::size_t f = 0; f < 4000; ++f)
            QCOMPARE(out[2 * f], out[2 * f + 1]);
    }
};

QTEST_GUILESS_MAIN(TstSoundConversion)
#include "tst_soundconversion.moc"
