/*
 * Carries one recording from its start to its file. start() clears what the last one left,
 * judgeBlock() is then called per block and only returns a verdict, and save() needs finish() to
 * have come first.
 */
#include "line/DeviceRecording.h"

#include "line/TelephonyError.h"
#include "line/WaveFile.h"

#include <QCoreApplication>

void DeviceRecording::start(qint64 nowMs) {
    m_format = m_device.captureFormat();
    m_startMs = nowMs;
    m_silentMs = 0;
    m_samples.clear();
    m_finished = false;
}

DeviceRecording::Verdict DeviceRecording::judgeBlock(qint64 nowMs, double meanLevel) {
    // A block at or above the threshold sets the count back to 0, so only unbroken silence adds
    // up: with TrimSeconds 3, thirty quiet blocks of 100 ms reach 3000.
    m_silentMs = meanLevel < m_device.SilenceThreshold() ? m_silentMs + BlockMs : 0;
    // A limit of 0 is switched off. Length is judged first and wins when both are reached.
    if (m_device.MaxMsgLength() > 0 && nowMs - m_startMs >= qint64(m_device.MaxMsgLength()) * 1000)
        return Verdict::LengthReached;
    if (m_device.TrimSeconds() > 0 && m_silentMs >= qint64(m_device.TrimSeconds()) * 1000)
        return Verdict::SilenceReached;
    return Verdict::Continue;
}

void DeviceRecording::finish(std::vector<qint16> samples) {
    m_samples = std::move(samples);
    m_finished = true;
}

void DeviceRecording::save(const QString &file) const {
    if (!m_finished)
        throw TelephonyError(QCoreApplication::translate(
            "TelephonyDevice", "There is no finished recording to save."));
    try {
        WaveFile::write(file, m_samples, m_format.samplesPerSecond, m_format.bitsPerSample,
                        m_format.channels);
    } catch (const WaveFileError &error) {
        throw TelephonyError(error.text());
    }
}
