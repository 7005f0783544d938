#pragma once

#include "audio/PcmFormat.h"

#include <QtGlobal>
#include <vector>

struct SRC_STATE_tag;

// Turns interleaved float audio of one rate and channel count into another: channels are mixed
// first (mono spread to every channel, more channels mixed down to mono, otherwise the first
// ones kept), then libsamplerate converts the rate. The same rate passes through untouched.
class RateConverter final {
    Q_DISABLE_COPY_MOVE(RateConverter)
public:
    // Throws std::runtime_error when libsamplerate refuses the conversion.
    RateConverter(int fromRate, int fromChannels, PcmFormat to);
    ~RateConverter();

    // Converts `frames` input frames and appends the result to `out`. `last` marks the end of
    // the input, so what the converter still holds comes out too.
    void convert(const float *in, qint64 frames, bool last, std::vector<float> &out);

private:
    void mixChannels(const float *in, qint64 frames);

    int m_fromRate;
    int m_fromChannels;
    PcmFormat m_to;
    SRC_STATE_tag *m_state = nullptr;
    std::vector<float> m_mixed;
};
