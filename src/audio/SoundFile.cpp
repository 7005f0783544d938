/*
 * Wraps a libsndfile handle, with positions counted in frames and times in milliseconds. open()
 * checks the path and the header before any object exists, so a SoundFile has a positive rate and
 * channel count, which the arithmetic below depends on. The object owns the handle and closes it
 * when destroyed.
 */
#include "audio/SoundFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sndfile.h>

std::unique_ptr<SoundFile> SoundFile::open(const QString &path, QString &why) {
    const QFileInfo info(path);
    const QString prefix = "Cannot open " + path + ": ";
    if (!info.exists()) {
        why = prefix + "the file does not exist.";
        return nullptr;
    }
    if (!info.isFile()) {
        why = prefix + "it is not a file.";
        return nullptr;
    }
    // libsndfile wants this structure zeroed when opening for reading.
    SF_INFO format{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &format);
    if (!file) {
        // There is no handle after a failed open, so the reason is asked for with null.
        why = prefix + QString::fromUtf8(sf_strerror(nullptr));
        return nullptr;
    }
    if (format.samplerate <= 0 || format.channels <= 0 || format.frames < 0) {
        // No SoundFile owns the handle yet, so it has to be closed by hand.
        sf_close(file);
        why = prefix + "it holds no sound that can be played.";
        return nullptr;
    }
    why.clear();
    return std::unique_ptr<SoundFile>(
        new SoundFile(file, format.samplerate, format.channels, format.frames));
}

SoundFile::SoundFile(SNDFILE *file, int sampleRate, int channels, qint64 frames)
    : m_file(file)
    , m_sampleRate(sampleRate)
    , m_channels(channels)
    , m_frames(frames) {}

SoundFile::~SoundFile() {
    sf_close(m_file);
}

qint64 SoundFile::durationMs() const {
    // Multiplied before dividing to keep the fraction: 12000 frames at 8000 Hz give 1500 ms,
    // rounded down.
    return m_frames * 1000 / m_sampleRate;
}

qint64 SoundFile::frameAt(qint64 ms) const {
    // The reverse: 1500 ms at 8000 Hz is frame 12000. Times before the start give 0 and times past
    // the end give the frame count.
    return std::clamp<qint64>(ms * m_sampleRate / 1000, 0, m_frames);
}

qint64 SoundFile::read(float *out, qint64 frames) {
    return std::max<sf_count_t>(0, sf_readf_float(m_file, out, frames));
}

bool SoundFile::seek(qint64 frame) {
    // sf_seek returns the new position, or -1 on failure, so anything but the asked frame counts
    // as failure.
    return sf_seek(m_file, frame, SEEK_SET) == frame;
}
