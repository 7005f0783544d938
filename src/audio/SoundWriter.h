#pragma once

#include "audio/PcmFormat.h"

#include <QString>
#include <QtGlobal>
#include <memory>

struct sf_private_tag;

// A 16-bit PCM wave file written through libsndfile. The header is brought up to date with
// every write, so a recording cut short by a crash or a full disk is still a playable file.
class SoundWriter final {
    Q_DISABLE_COPY_MOVE(SoundWriter)
public:
    // The new file, or null with `why` set ("Cannot create <path>: <reason>").
    static std::unique_ptr<SoundWriter> create(const QString &path, PcmFormat format, QString &why);
    ~SoundWriter();

    PcmFormat format() const { return m_format; }
    qint64 frames() const { return m_frames; }
    // Writes `frames` interleaved frames; false when the file takes no more (the disk is full).
    bool write(const float *samples, qint64 frames);

private:
    SoundWriter(sf_private_tag *file, PcmFormat format);

    sf_private_tag *m_file;
    PcmFormat m_format;
    qint64 m_frames = 0;
};
