#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

struct sf_private_tag;

// A sound file opened for reading through libsndfile: wave files in any of their encodings and
// the other formats libsndfile knows, read as interleaved floats whatever the file holds.
class SoundFile final {
    Q_DISABLE_COPY_MOVE(SoundFile)
public:
    // The open file, or null with `why` set ("Cannot open <path>: <reason>").
    static std::unique_ptr<SoundFile> open(const QString &path, QString &why);
    ~SoundFile();

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    qint64 frames() const { return m_frames; }
    qint64 durationMs() const;
    // The frame at `ms` from the start, within the file.
    qint64 frameAt(qint64 ms) const;

    // Reads up to `frames` frames into `out` (frames × channels floats); 0 at the end.
    qint64 read(float *out, qint64 frames);
    // Moves the read position; false when the file cannot seek there.
    bool seek(qint64 frame);

private:
    SoundFile(sf_private_tag *file, int sampleRate, int channels, qint64 frames);

    sf_private_tag *m_file;
    int m_sampleRate;
    int m_channels;
    qint64 m_frames;
};
