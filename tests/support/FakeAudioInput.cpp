/*
 * Sound moves only when a test calls hear(), which writes straight to the sink given to start();
 * while suspended or without a sink it is dropped, not queued.
 */
#include "support/FakeAudioInput.h"

#include <QIODevice>

QString FakeAudioInput::open(const PcmFormat &wanted) {
    if (!m_refusal.isEmpty())
        return m_refusal;
    m_open = true;
    m_format = m_only.isValid() ? m_only : wanted;
    return {};
}

QString FakeAudioInput::start(QIODevice &sink) {
    m_sink = &sink;
    m_suspended = false;
    return {};
}

void FakeAudioInput::close() {
    m_open = false;
    m_sink = nullptr;
}

void FakeAudioInput::hear(const QByteArray &pcm) {
    if (m_sink && !m_suspended)
        m_sink->write(pcm);
}
