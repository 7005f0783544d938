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
    // A spool still open belongs to a recording its line chose not to keep.
    m_spool.discard();
    // A spool that cannot be made leaves the recording in memory, as it always was; its save
    // says what went wrong if the folder is as unwritable then.
    if (!m_device.captureSpool().isEmpty())
        m_spool.open(m_device.captureSpool(), m_format.samplesPerSecond, m_format.bitsPerSample,
                     m_format.channels, m_device.captureNote(), nowMs);
}

void DeviceRecording::append(const std::vector<qint16> &samples, qint64 nowMs) {
    if (!m_finished)
        m_spool.append(samples, nowMs);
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

void DeviceRecording::save(const QString &file) {
    if (!m_finished)
        throw TelephonyError(QCoreApplication::translate(
            "TelephonyDevice", "There is no finished recording to save."));
    try {
        WaveFile::write(file, m_samples, m_format.samplesPerSecond, m_format.bitsPerSample,
                        m_format.channels);
        m_spool.discard();
    } catch (const WaveFileError &error) {
        // What reached the disk before it filled is still a message: it is kept under the
        // name the whole one would have had.
        QString why;
        if (m_spool.isOpen() && m_spool.framesWritten() > 0 && m_spool.keepAs(file, why))
            throw TelephonyError(
                error.text() +
                QCoreApplication::translate("TelephonyDevice",
                                            ". The first %1 seconds are kept in %2.")
                    .arg(m_spool.framesWritten() / qMax(1, m_format.samplesPerSecond))
                    .arg(file));
        m_spool.discard();
        throw TelephonyError(error.text());
    }
}
