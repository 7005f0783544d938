/*
 * Creates a 16-bit wave file and streams float samples into it, counting the frames the file took.
 * create() does everything that can fail, so a SoundWriter holds an open handle from construction
 * until its destructor closes it.
 */
#include "audio/SoundWriter.h"

#include <QFile>
#include <sndfile.h>

std::unique_ptr<SoundWriter> SoundWriter::create(const QString &path, PcmFormat format,
                                                 QString &why) {
    if (!format.isValid()) {
        why = "Cannot create " + path + ": no sound format was given.";
        return nullptr;
    }
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        // No handle exists after a failed open, so libsndfile is asked with null for its last
        // general error.
        why = "Cannot create " + path + ": " + QString::fromUtf8(sf_strerror(nullptr));
        return nullptr;
    }
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    // Full-scale float input must not wrap around to the opposite sign.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    why.clear();
    return std::unique_ptr<SoundWriter>(new SoundWriter(file, format));
}

SoundWriter::SoundWriter(SNDFILE *file, PcmFormat format)
    : m_file(file)
    , m_format(format) {}

SoundWriter::~SoundWriter() {
    sf_close(m_file);
}

// A stereo frame is two floats, so 480 frames read 960 values. A short write still adds what was
// written.
bool SoundWriter::write(const float *samples, qint64 frames) {
    const sf_count_t written = sf_writef_float(m_file, samples, frames);
    m_frames += written;
    return written == frames;
}
