#include "audio/PcmStream.h"

#include "audio/SoundFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace {
// Frames decoded at a time: a tenth of a second at 8 kHz, a few milliseconds at 48 kHz.
constexpr qint64 BlockFrames = 1024;
} // namespace

PcmStream::PcmStream(SoundFile &file, PcmFormat format, QObject *parent)
    : QIODevice(parent)
    , m_file(file)
    , m_format(format)
    , m_converter(file.sampleRate(), file.channels(), format) {}

bool PcmStream::atEnd() const {
    return m_fileEnded && m_pendingAt >= m_pending.size();
}

qint64 PcmStream::bytesAvailable() const {
    return m_pending.size() - m_pendingAt + QIODevice::bytesAvailable();
}

void PcmStream::fill() {
    m_pending.clear();
    m_pendingAt = 0;
    m_converted.clear();
    // A block of the file may convert to nothing while the resampler fills its filter.
    while (m_converted.empty() && !m_fileEnded) {
        m_decoded.resize(std::size_t(BlockFrames) * std::size_t(m_file.channels()));
        const qint64 frames = m_file.read(m_decoded.data(), BlockFrames);
        m_fileEnded = frames < BlockFrames;
        try {
            m_converter.convert(m_decoded.data(), frames, m_fileEnded, m_converted);
        } catch (const std::exception &) {
            // The output pulls from inside Qt: a conversion that breaks ends the sound there.
            m_converted.clear();
            m_fileEnded = true;
        }
    }
    m_pending.resize(qsizetype(m_converted.size() * sizeof(qint16)));
    auto *out = reinterpret_cast<qint16 *>(m_pending.data());
    for (const float sample : m_converted)
        *out++ = qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

qint64 PcmStream::readData(char *data, qint64 maxSize) {
    // Whole frames only, so a channel never slips.
    maxSize -= maxSize % m_format.bytesPerFrame();
    qint64 done = 0;
    while (done < maxSize) {
        if (m_pendingAt >= m_pending.size()) {
            if (m_fileEnded)
                break;
            fill();
            continue;
        }
        const qint64 n = std::min(maxSize - done, m_pending.size() - m_pendingAt);
        std::memcpy(data + done, m_pending.constData() + m_pendingAt, std::size_t(n));
        m_pendingAt += n;
        done += n;
    }
    m_bytesRead += done;
    if (done > 0)
        emit pulled();
    return done;
}
