#pragma once

#include <QFile>
#include <QString>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sndfile.h>
#include <vector>

// Sound files written with libsndfile for the tests: a sine of `hz` on every channel, so both
// the samples and the pitch of what comes out can be checked.
inline std::vector<float> sine(int rate, int channels, qint64 frames, double hz = 440.0,
                               float level = 0.5f) {
    std::vector<float> samples(std::size_t(frames * channels));
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(f * channels + c)] =
                level * float(std::sin(2.0 * std::numbers::pi * hz * double(f) / rate));
    return samples;
}

inline bool writeSound(const QString &path, int format, int rate, int channels,
                       const std::vector<float> &samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = sf_count_t(samples.size()) / channels;
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    sf_close(file);
    return written;
}

inline bool writeSine(const QString &path, int rate, int channels, qint64 frames,
                      int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    return writeSound(path, format, rate, channels, sine(rate, channels, frames));
}

// The 16-bit samples of PCM bytes.
inline std::vector<qint16> samplesOf(const QByteArray &pcm) {
    std::vector<qint16> out(std::size_t(pcm.size()) / 2);
    std::memcpy(out.data(), pcm.constData(), out.size() * 2);
    return out;
}

// Upward zero crossings per second of one channel: the pitch of a sine.
inline double pitchOf(const std::vector<qint16> &samples, int channels, int channel, int rate) {
    int crossings = 0;
    const std::size_t frames = samples.size() / std::size_t(channels);
    for (std::size_t f = 1; f < frames; ++f)
        if (samples[(f - 1) * channels + channel] < 0 && samples[f * channels + channel] >= 0)
            ++crossings;
    return frames ? crossings * double(rate) / double(frames) : 0.0;
}
