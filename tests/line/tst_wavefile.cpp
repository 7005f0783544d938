#include "LineTestSupport.h"
#include "line/WaveFile.h"
#include "support/TinyDisk.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sndfile.h>

class TestWaveFile : public QObject {
    Q_OBJECT
private slots:
    void writtenFileIsPcmWaveInTheGivenFormat_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("subtype");
        QTest::newRow("8 kHz 16-bit mono") << 8000 << 16 << 1 << int(SF_FORMAT_PCM_16);
        QTest::newRow("8 kHz 8-bit mono") << 8000 << 8 << 1 << int(SF_FORMAT_PCM_U8);
        QTest::newRow("11025 Hz 16-bit mono") << 11025 << 16 << 1 << int(SF_FORMAT_PCM_16);
        QTest::newRow("22050 Hz 8-bit stereo") << 22050 << 8 << 2 << int(SF_FORMAT_PCM_U8);
    }
    void writtenFileIsPcmWaveInTheGivenFormat() {
        QFETCH(int, rate);
        QFETCH(int, bits);
        QFETCH(int, channels);
        QFETCH(int, subtype);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.wav");
        // Half a second of sound at any rate, which the duration check at the end relies on. 11025
        // / 2 is cut to 5512 samples, or 499.95 ms, and still gives 500 because durations round
        // up.
        std::vector<qint16> samples(size_t(rate / 2));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = qint16((i % 2 ? 1 : -1) * 12000);
        WaveFile::write(path, samples, rate, bits, channels);

        // Read back with libsndfile itself, not with the helper under test.
        SF_INFO info{};
        SNDFILE *sf = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        QVERIFY(sf);
        QCOMPARE(info.format & SF_FORMAT_TYPEMASK, int(SF_FORMAT_WAV));
        QCOMPARE(info.format & SF_FORMAT_SUBMASK, subtype);
        QCOMPARE(info.samplerate, rate);
        QCOMPARE(info.channels, channels);
        // The frame count equals the sample count even in stereo: write() takes one mono sample
        // per frame and repeats it in every channel.
        QCOMPARE(qint64(info.frames), qint64(samples.size()));
        std::vector<short> back(size_t(info.frames) * size_t(channels));
        sf_readf_short(sf, back.data(), info.frames);
        sf_close(sf);
        // 8-bit keeps the top byte only.
        const int tolerance = bits == 8 ? 256 : 0;
        // Frames are interleaved, so back[c] belongs to frame 0 and back[channels + c] to frame 1.
        // They must hold -12000 and 12000 in each channel.
        for (int c = 0; c < channels; ++c) {
            QVERIFY(std::abs(back[size_t(c)] - samples[0]) <= tolerance);
            QVERIFY(std::abs(back[size_t(channels + c)] - samples[1]) <= tolerance);
        }

        const WaveFile::Info read = WaveFile::info(path);
        QCOMPARE(read.sampleRate, rate);
        QCOMPARE(read.bitsPerSample, bits);
        QCOMPARE(read.channels, channels);
        QCOMPARE(read.durationMs(), 500);
    }

    // Each frame becomes the mean of its channels: (1000 + 3000) / 2 = 2000 and (-2000 - 4000) / 2
    // = -3000.
    void readMonoAveragesChannelsOnTheSixteenBitScale() {
        QTemporaryDir dir;
        const QString path = dir.filePath("stereo.wav");
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *sf = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        QVERIFY(sf);
        const short frames[] = {1000, 3000, -2000, -4000};
        // The count is in frames, so 2 covers all four values.
        sf_writef_short(sf, frames, 2);
        sf_close(sf);

        const WaveFile::Samples mono = WaveFile::readMono(path);
        QCOMPARE(mono.sampleRate, 8000);
        QCOMPARE(mono.samples, std::vector<qint16>({2000, -3000}));
    }

    // 8001 samples at 8000 Hz last 1000.125 ms, which must be reported as 1001 and not 1000.
    void durationRoundsUpToTheMillisecond() {
        QTemporaryDir dir;
        const QString path = dir.filePath("odd.wav");
        WaveFile::write(path, std::vector<qint16>(8001), 8000, 16);
        QCOMPARE(WaveFile::info(path).durationMs(), 1001);
    }

    void writeReplacesAnExistingFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("same.wav");
        writeTone(path, 2000);
        // The second tone is shorter, so anything left over from the first would show up as a
        // longer duration.
        writeTone(path, 300);
        QCOMPARE(WaveFile::info(path).durationMs(), 300);
    }

    void unreadableFilesAreErrors_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("text file") << QByteArray("not a wave at all\n");
        // The explicit length keeps the zero bytes: without it the array would end at the first
        // one, after five bytes.
        QTest::newRow("truncated header") << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16);
    }
    void unreadableFilesAreErrors() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.wav");
        // Empty content stands for the "missing" row: no file is created at all.
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QVERIFY_THROWS_EXCEPTION(WaveFileError, WaveFile::info(path));
        QVERIFY_THROWS_EXCEPTION(WaveFileError, WaveFile::readMono(path));
    }

    // libsndfile can open an AU file without trouble, so the error has to come from WaveFile
    // insisting on the WAV container.
    void nonWaveSoundFileIsRefused() {
        QTemporaryDir dir;
        const QString path = dir.filePath("sound.au");
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_AU | SF_FORMAT_PCM_16;
        SNDFILE *sf = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        QVERIFY(sf);
        const short samples[8] = {};
        sf_write_short(sf, samples, 8);
        sf_close(sf);
        QVERIFY_THROWS_EXCEPTION(WaveFileError, WaveFile::info(path));
    }

    void writeErrorsLeaveNoFile_data() {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<int>("bits");
        QTest::newRow("12 bits per sample") << "x.wav" << 12;
        QTest::newRow("missing directory") << "no/such/dir/x.wav" << 16;
    }
    void writeErrorsLeaveNoFile() {
        QFETCH(QString, relativePath);
        QFETCH(int, bits);
        QTemporaryDir dir;
        const QString path = dir.filePath(relativePath);
        QVERIFY_THROWS_EXCEPTION(WaveFileError,
                                 WaveFile::write(path, std::vector<qint16>(80), 8000, bits));
        // Matters most for the 12-bit row, where the directory exists and a half-made file could
        // have been left behind.
        QVERIFY(!QFile::exists(path));
    }

    void findCaseInsensitiveMatchesTheFileName() {
        QTemporaryDir dir;
        writeTone(dir.filePath("Greeting.wav"), 10);
        QCOMPARE(WaveFile::findCaseInsensitive(dir.filePath("GREETING.WAV")),
                 dir.filePath("Greeting.wav"));
        // With no match in any case, the path comes back as it was given.
        QCOMPARE(WaveFile::findCaseInsensitive(dir.filePath("Hold.wav")), dir.filePath("Hold.wav"));
    }

    // A disk that takes no more: the message names the file and the system's cause.
    void diskTroubleIsNamed_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("cause");
        QTest::newRow("full disk") << false << "the disk is full";
        QTest::newRow("read-only disk") << true << "the disk is read-only";
    }
    void diskTroubleIsNamed() {
        QFETCH(bool, readOnly);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const TinyDisk disk(dir.filePath("disk"), 64 * 1024, readOnly);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        const QString path = dir.filePath("disk/Call7 0161.wav");
        const std::vector<qint16> tenSeconds(80000, 1000);
        try {
            WaveFile::write(path, tenSeconds, 8000, 16);
            QFAIL("written to a disk that has no room");
        } catch (const WaveFileError &error) {
            QCOMPARE(error.text(), "Cannot write wave file " + path + ": " + cause);
        }
        QCOMPARE(QDir(dir.filePath("disk")).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWaveFile)
#include "tst_wavefile.moc"
