/*
 * Converts blocks of float sound in two steps, channels and then rate, appending to the caller's
 * vector. m_state carries the resampler's history from one convert call to the next, so the blocks
 * of one sound must come in order, with `last` set on the final call. A null m_state means that
 * the rates are equal and the second step is skipped.
 */
#include "audio/RateConverter.h"

#include <algorithm>
#include <samplerate.h>
#include <stdexcept>
#include <string>

RateConverter::RateConverter(int fromRate, int fromChannels, PcmFormat to)
    : m_fromRate(fromRate)
    , m_fromChannels(fromChannels)
    , m_to(to) {
    if (fromRate <= 0 || fromChannels <= 0 || !to.isValid())
        throw std::runtime_error("The sound cannot be converted to the sound device's format.");
    if (fromRate == to.sampleRate)
        return;
    int error = 0;
    // The resampler is made for the target's channel count, because it receives sound that is
    // already mixed.
    m_state = src_new(SRC_SINC_MEDIUM_QUALITY, to.channels, &error);
    if (!m_state)
        throw std::runtime_error(std::string("The sound cannot be resampled: ") +
                                 src_strerror(error));
}

RateConverter::~RateConverter() {
    if (m_state)
        src_delete(m_state);
}

void RateConverter::mixChannels(const float *in, qint64 frames) {
    const int to = m_to.channels;
    m_mixed.resize(std::size_t(frames) * std::size_t(to));
    float *out = m_mixed.data();
    for (qint64 f = 0; f < frames; ++f, in += m_fromChannels, out += to) {
        // Mixing down to mono takes the average, which cannot exceed the loudest input: 0.5 and
        // 0.1 give 0.3.
        if (to == 1 && m_fromChannels > 1) {
            float sum = 0;
            for (int c = 0; c < m_fromChannels; ++c)
                sum += in[c];
            out[0] = sum / float(m_fromChannels);
        } else {
            // Mono is copied to each output channel. From six channels to two, channels 0 and 1
            // are kept; from two to four, channel 1 also fills outputs 2 and 3.
            for (int c = 0; c < to; ++c)
                out[c] = in[m_fromChannels == 1 ? 0 : std::min(c, m_fromChannels - 1)];
        }
    }
}

void RateConverter::convert(const float *in, qint64 frames, bool last, std::vector<float> &out) {
    const float *source = in;
    if (m_fromChannels != m_to.channels) {
        mixChannels(in, frames);
        source = m_mixed.data();
    }
    const std::size_t channels = std::size_t(m_to.channels);
    if (!m_state) {
        out.insert(out.end(), source, source + std::size_t(frames) * channels);
        return;
    }
    const double ratio = double(m_to.sampleRate) / double(m_fromRate);
    SRC_DATA data{};
    data.src_ratio = ratio;
    data.data_in = source;
    data.input_frames = long(frames);
    data.end_of_input = last ? 1 : 0;
    // Room for the converted frames plus what the filter held back; loop until all is out.
    for (;;) {
        // From 8000 to 48000 Hz the ratio is 6, so 160 frames get room for 960 + 256 = 1216. The
        // extra 256 also gives a flush with no input somewhere to write.
        const long room = long(double(data.input_frames) * ratio) + 256;
        const std::size_t at = out.size();
        out.resize(at + std::size_t(room) * channels);
        data.data_out = out.data() + at;
        data.output_frames = room;
        if (const int error = src_process(m_state, &data); error != 0)
            throw std::runtime_error(std::string("The sound cannot be resampled: ") +
                                     src_strerror(error));
        // Cuts the vector back to what was really produced, so the next round or call appends
        // without a gap.
        out.resize(at + std::size_t(data.output_frames_gen) * channels);
        // The pointer moves by samples while the count goes down by frames, hence the factor.
        data.data_in += data.input_frames_used * long(channels);
        data.input_frames -= data.input_frames_used;
        // Without `last`, the loop ends once the input is used up. With it, rounds go on until one
        // produces nothing, which shows that the filter is empty.
        if (data.input_frames == 0 && (!last || data.output_frames_gen == 0))
            break;
    }
}
