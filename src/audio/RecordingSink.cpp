/*
 * Takes raw 16-bit bytes from an input, turns them into floats, converts them and hands them to
 * the file writer. The converter keeps sound between writes, so finish() must run to get its tail
 * into the file; the destructor calls it as well. Once m_full or m_finished is set, further bytes
 * are accepted and dropped.
 */
#include "audio/RecordingSink.h"

#include <cstring>
#include <exception>

// The converter reads the format from m_writer, so m_writer must stay declared before m_converter
// in the class.
RecordingSink::RecordingSink(std::unique_ptr<SoundWriter> writer, PcmFormat inputFormat,
                             QObject *parent)
    : QIODevice(parent)
    , m_writer(std::move(writer))
    , m_inputFormat(inputFormat)
    , m_converter(inputFormat.sampleRate, inputFormat.channels, m_writer->format()) {}

RecordingSink::~RecordingSink() {
    finish();
}

qint64 RecordingSink::writeData(const char *data, qint64 size) {
    if (m_full || m_finished)
        return size; // taken and dropped: the recording has ended
    // A write may end inside a frame; the rest of it comes with the next write.
    QByteArray bytes = m_partialFrame + QByteArray::fromRawData(data, size);
    const qint64 frameBytes = m_inputFormat.bytesPerFrame();
    // With 4-byte stereo frames, 10 bytes give 8 to convert now and 2 to keep.
    const qint64 whole = bytes.size() - bytes.size() % frameBytes;
    m_partialFrame = bytes.mid(whole);
    m_samples.resize(std::size_t(whole / 2));
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        qint16 sample;
        // Copied rather than cast, since the bytes need not be aligned for a qint16.
        std::memcpy(&sample, bytes.constData() + 2 * i, 2);
        // Scales to -1.0 up to just under 1.0: -32768 gives -1.0 and 16384 gives 0.5.
        m_samples[i] = float(sample) / 32768.0f;
    }
    m_converted.clear();
    try {
        m_converter.convert(m_samples.data(), whole / frameBytes, false, m_converted);
    } catch (const std::exception &) {
        m_full = true;
        emit fileFull();
        // The full size is reported even here; the trouble is told by fileFull, not as a failed
        // write.
        return size;
    }
    writeConverted();
    return size;
}

void RecordingSink::finish() {
    if (m_finished)
        return;
    m_finished = true;
    if (m_full)
        return;
    m_converted.clear();
    try {
        // Zero frames are passed, so this value is never used as sound; the call just empties the
        // converter.
        const float none = 0;
        m_converter.convert(&none, 0, true, m_converted);
    } catch (const std::exception &) {
        return;
    }
    writeConverted();
}

void RecordingSink::writeConverted() {
    // The resampler may hold back a short block entirely, and then there is nothing to write or
    // announce.
    if (m_converted.empty())
        return;
    const qint64 frames = qint64(m_converted.size()) / m_writer->format().channels;
    if (!m_writer->write(m_converted.data(), frames)) {
        m_full = true;
        emit fileFull();
        return;
    }
    emit written();
}
