#pragma once

#include <QtGlobal>

// Interleaved signed 16-bit PCM in the machine's byte order: what the player hands a sound
// output, and what an output says it takes.
struct PcmFormat {
    int sampleRate = 0;
    int channels = 0;

    bool isValid() const { return sampleRate > 0 && channels > 0; }
    qint64 bytesPerFrame() const { return qint64(channels) * 2; }
    bool operator==(const PcmFormat &) const = default;
};
