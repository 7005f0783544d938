/*
 * Settles on a 16-bit format by asking the device itself, and words its errors. QtAudioInput and
 * QtAudioOutput call choose while opening, build Qt's object from the result and keep it as a
 * PcmFormat through pcmOf, so their callers can convert to what was really agreed.
 */
#include "audio/QtAudioFormat.h"

#include <QAudioDevice>
#include <QString>

namespace {

QAudioFormat int16Format(int sampleRate, int channels) {
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

std::optional<QAudioFormat> QtAudioFormat::choose(const QAudioDevice &device,
                                                  const PcmFormat &wanted) {
    if (const QAudioFormat format = int16Format(wanted.sampleRate, wanted.channels);
        device.isFormatSupported(format))
        return format;
    // The preferred format may use another sample type, so its rate and channels are asked for
    // again at 16 bits. With 8000 Hz mono refused and 48000 Hz stereo float preferred, 48000 Hz
    // stereo Int16 is tried next.
    const QAudioFormat preferred = device.preferredFormat();
    if (const QAudioFormat format = int16Format(preferred.sampleRate(), preferred.channelCount());
        device.isFormatSupported(format))
        return format;
    return std::nullopt;
}

PcmFormat QtAudioFormat::pcmOf(const QAudioFormat &format) {
    return {format.sampleRate(), format.channelCount()};
}

QString QtAudioFormat::errorReason(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError:
        return QStringLiteral("the sound device could not be opened.");
    case QAudio::IOError:
        return QStringLiteral("the sound device stopped working.");
    case QAudio::FatalError:
        return QStringLiteral("the sound device is no longer there.");
    // These two have no wording of their own and get the general reason below.
    case QAudio::UnderrunError:
    case QAudio::NoError:
        break;
    }
    return QStringLiteral("the sound device failed.");
}
