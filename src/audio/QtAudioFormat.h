#pragma once

#include "audio/PcmFormat.h"

#include <QAudio>
#include <QAudioFormat>
#include <optional>

class QAudioDevice;

// What Qt's audio sink and source share: the 16-bit format a device takes for sound of a wanted
// format, and the reason of an audio error in words.
namespace QtAudioFormat {

// `wanted` when the device takes it, otherwise the device's own rate and channels at 16 bits;
// nothing when the device takes no 16-bit sound at all.
std::optional<QAudioFormat> choose(const QAudioDevice &device, const PcmFormat &wanted);
PcmFormat pcmOf(const QAudioFormat &format);
QString errorReason(QAudio::Error error);

} // namespace QtAudioFormat
