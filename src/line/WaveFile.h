#pragma once

#include <QString>
#include <stdexcept>
#include <vector>

// A wave file that cannot be read or written; the text names the file and the reason.
class WaveFileError : public std::runtime_error {
public:
    explicit WaveFileError(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// Reading and writing wave files through libsndfile.
class WaveFile final {
public:
    struct Info {
        int sampleRate = 0;
        int channels = 0;
        // Bits per sample of a PCM file; 0 for other encodings (a-law, mu-law, float).
        int bitsPerSample = 0;
        qint64 frames = 0;
        // Playing time, rounded up to the next millisecond.
        qint64 durationMs() const;
    };
    struct Samples {
        // One channel (channels averaged) on the 16-bit scale.
        std::vector<qint16> samples;
        int sampleRate = 0;
    };

    // Any WAV file libsndfile reads; throws WaveFileError when it is missing or not a WAV.
    static Info info(const QString &path);
    static Samples readMono(const QString &path);
    // Writes PCM WAV (8-bit unsigned or 16-bit signed) with the samples in every channel,
    // replacing the file only once the whole file is written.
    static void write(const QString &path, const std::vector<qint16> &samples, int sampleRate,
                      int bitsPerSample, int channels = 1);

    // The existing file whose name matches the last part of `path` without regard to case
    // (the path itself when it exists or nothing matches).
    static QString findCaseInsensitive(const QString &path);
};
