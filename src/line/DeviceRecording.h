#pragma once

#include "line/TelephonyDevice.h"
#include "line/WaveSpool.h"

#include <QString>
#include <QtGlobal>
#include <vector>

// One recording of a device, as every device makes it: the capture format taken at its start,
// the limits judged block by block while it runs (MaxMsgLength, and TrimSeconds of blocks
// below SilenceThreshold), and the finished samples saved as a PCM wave file in that format.
// The limits are read from the device at each block, as the controller may change them. When
// the device names a spool file, the recording is also written there as it is made (WaveSpool),
// so a crash keeps it; a save that fails (a full disk) keeps what the spool holds.
class DeviceRecording final {
public:
    // Each block of the recording is judged this long after the last.
    static constexpr qint64 BlockMs = 100;
    enum class Verdict { Continue, LengthReached, SilenceReached };

    explicit DeviceRecording(const TelephonyDevice &device)
        : m_device(device) {}

    void start(qint64 nowMs);
    // The samples that followed the last ones given (mono, in format().samplesPerSecond), for
    // the spool file.
    void append(const std::vector<qint16> &samples, qint64 nowMs);
    qint64 startMs() const { return m_startMs; }
    const TelephonyDevice::CaptureFormat &format() const { return m_format; }
    // The block that ended at `nowMs`, of mean absolute sample `meanLevel` (16-bit scale).
    Verdict judgeBlock(qint64 nowMs, double meanLevel);
    // The recording has ended with these samples (mono, in format().samplesPerSecond).
    void finish(std::vector<qint16> samples);
    // Throws TelephonyError when no finished recording exists or the file cannot be written.
    void save(const QString &file);

private:
    const TelephonyDevice &m_device;
    TelephonyDevice::CaptureFormat m_format;
    qint64 m_startMs = 0;
    qint64 m_silentMs = 0;
    std::vector<qint16> m_samples;
    bool m_finished = false;
    WaveSpool m_spool;
};
