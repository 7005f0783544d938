/*
 * Joins the two sound devices to a call through a pair of AudioPipes. The output pulls from
 * Speaker, which takes 8 kHz samples from one pipe and converts them to the output's format; the
 * input pushes into Microphone, which converts to 8 kHz mono and fills the other pipe. start must
 * open a device before it builds the matching adapter, since the adapter needs the format the
 * device settled on. stop closes the devices before the adapters they use are freed.
 */
#include "sip/SipHeadset.h"

#include "audio/AudioInput.h"
#include "audio/AudioOutput.h"
#include "audio/RateConverter.h"
#include "sip/AudioPipe.h"

#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int CallRate = 8000;

// Clamping comes first, because a converter can overshoot full scale and the value would not fit
// 16 bits: 1.5 becomes 32767 and -1.0 becomes -32767.
void toPcm(const std::vector<float> &in, std::vector<int16_t> &out) {
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(in[i], -1.0f, 1.0f) * 32767.0f));
}

} // namespace

// The sound output's source: the caller's sound, silence while the caller sends none, so the
// output never runs dry and stops.
class SipHeadset::Speaker final : public QIODevice {
public:
    Speaker(std::shared_ptr<AudioPipe> pipe, PcmFormat format)
        : m_pipe(std::move(pipe))
        , m_format(format)
        , m_converter(CallRate, 1, format) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // Reports data even with an empty pipe, so that the output keeps reading; readData fills the
    // gap with silence.
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        // Gathers blocks of 160 samples, 20 ms of the call, until the request is covered or the
        // pipe is empty. What is converted beyond the request waits in m_ready for the next read.
        while (qint64(m_ready.size()) * 2 < maxSize) {
            int16_t in[160];
            const size_t n = m_pipe->take(in, 160);
            if (n == 0)
                break;
            std::vector<float> floats(n);
            for (size_t i = 0; i < n; ++i)
                floats[i] = float(in[i]) / 32768.0f;
            std::vector<float> out;
            m_converter.convert(floats.data(), qint64(n), false, out);
            std::vector<int16_t> pcm;
            toPcm(out, pcm);
            m_ready.insert(m_ready.end(), pcm.begin(), pcm.end());
        }
        // Only whole frames are handed out: with 4-byte frames a request for 1001 bytes gets 1000.
        const qint64 frames = maxSize / m_format.bytesPerFrame();
        const qint64 bytes = frames * m_format.bytesPerFrame();
        const qint64 have = std::min<qint64>(bytes, qint64(m_ready.size()) * 2);
        if (have > 0) {
            std::memcpy(data, m_ready.data(), size_t(have));
            m_ready.erase(m_ready.begin(), m_ready.begin() + have / 2);
        }
        // If 640 bytes are wanted and 320 are ready, the other 320 are zeros, and the full 640 are
        // reported as read.
        if (bytes > have)
            std::memset(data + have, 0, size_t(bytes - have));
        return bytes;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<AudioPipe> m_pipe;
    PcmFormat m_format;
    RateConverter m_converter;
    std::vector<int16_t> m_ready;
};

// The sound input's sink: what it hears, made 8 kHz mono for the call.
class SipHeadset::Microphone final : public QIODevice {
public:
    Microphone(std::shared_ptr<AudioPipe> pipe, PcmFormat format)
        : m_pipe(std::move(pipe))
        , m_format(format)
        , m_converter(format.sampleRate, format.channels, PcmFormat{CallRate, 1}) {
        open(QIODevice::WriteOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override {
        // A block may end in the middle of a frame. With 4-byte frames, 10 bytes give two frames
        // now, and the last 2 bytes wait for the next write.
        m_pending.append(data, size);
        const qint64 frames = m_pending.size() / m_format.bytesPerFrame();
        const auto *samples = reinterpret_cast<const int16_t *>(m_pending.constData());
        std::vector<float> floats(size_t(frames * m_format.channels));
        for (size_t i = 0; i < floats.size(); ++i)
            floats[i] = float(samples[i]) / 32768.0f;
        // Removed only after the samples have been copied to floats, because samples points into
        // this buffer.
        m_pending.remove(0, int(frames * m_format.bytesPerFrame()));
        std::vector<float> out;
        m_converter.convert(floats.data(), frames, false, out);
        std::vector<int16_t> pcm;
        toPcm(out, pcm);
        m_pipe->put(pcm.data(), pcm.size());
        // The whole block counts as written, including a partial frame kept back.
        return size;
    }

private:
    std::shared_ptr<AudioPipe> m_pipe;
    PcmFormat m_format;
    RateConverter m_converter;
    QByteArray m_pending;
};

// The pipes are shared so that libre's thread can go on holding them after the headset is gone.
SipHeadset::SipHeadset(std::unique_ptr<AudioInput> input, std::unique_ptr<AudioOutput> output)
    : m_input(std::move(input))
    , m_output(std::move(output))
    , m_toHeadset(std::make_shared<AudioPipe>(PipeSamples))
    , m_fromHeadset(std::make_shared<AudioPipe>(PipeSamples)) {}

SipHeadset::~SipHeadset() {
    stop();
}

// Each step runs only while why is empty, so the first failure is the one returned and stop undoes
// what was opened before it. The leading stop makes a second start begin afresh.
QString SipHeadset::start() {
    stop();
    const PcmFormat call{CallRate, 1};
    QString why = m_output->open(call);
    if (why.isEmpty()) {
        m_speaker = std::make_unique<Speaker>(m_toHeadset, m_output->format());
        why = m_output->start(*m_speaker);
    }
    if (why.isEmpty())
        why = m_input->open(call);
    if (why.isEmpty()) {
        m_microphone = std::make_unique<Microphone>(m_fromHeadset, m_input->format());
        why = m_input->start(*m_microphone);
    }
    if (!why.isEmpty())
        stop();
    return why;
}

void SipHeadset::stop() {
    m_input->close();
    m_output->close();
    m_microphone.reset();
    m_speaker.reset();
}
