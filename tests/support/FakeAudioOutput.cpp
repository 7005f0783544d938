/*
 * The test takes the place of the device's clock: the played time advances only by the bytes
 * pull() reads from the source, and start() sets it back to zero.
 */
#include "support/FakeAudioOutput.h"

#include <QIODevice>

QString FakeAudioOutput::open(const PcmFormat &wanted) {
    m_wanted = wanted;
    if (!m_refusal.isEmpty())
        return m_refusal;
    ++m_opens;
    m_open = true;
    m_format = m_only.isValid() ? m_only : wanted;
    return {};
}

QString FakeAudioOutput::start(QIODevice &source) {
    m_source = &source;
    m_played = 0;
    m_suspended = false;
    return {};
}

void FakeAudioOutput::close() {
    m_open = false;
    m_source = nullptr;
    m_suspended = false;
}

qint64 FakeAudioOutput::playedUs() const {
    if (!m_format.isValid())
        return 0;
    // Multiplying before dividing by the rate keeps fractions of a second: 4410 bytes at 2 bytes
    // per frame and 44100 Hz are 2205 frames, so 50000.
    return m_played / m_format.bytesPerFrame() * 1000000 / m_format.sampleRate;
}

QByteArray FakeAudioOutput::pull(qint64 bytes) {
    if (!m_source || m_suspended)
        return {};
    const QByteArray data = m_source->read(bytes);
    m_played += data.size();
    // An empty read before the source's end means only that nothing is there yet, so it does not
    // count as drained.
    if (data.isEmpty() && m_source->atEnd())
        emit drained();
    return data;
}

QByteArray FakeAudioOutput::pullAll() {
    QByteArray all;
    while (m_source && !m_suspended) {
        const QByteArray data = pull(4096);
        if (data.isEmpty())
            break;
        all += data;
    }
    return all;
}
