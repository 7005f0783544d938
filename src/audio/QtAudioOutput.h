#pragma once

#include "audio/AudioOutput.h"

#include <QAudio>
#include <memory>

class QAudioSink;

// The sound device through Qt's audio sink, which speaks to PulseAudio (or ALSA) directly; no
// media framework is involved. The device is looked up and opened only at open().
class QtAudioOutput final : public AudioOutput {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtAudioOutput)
public:
    explicit QtAudioOutput(QObject *parent = nullptr);
    ~QtAudioOutput() override;

    QString open(const PcmFormat &wanted) override;
    PcmFormat format() const override { return m_format; }
    QString start(QIODevice &source) override;
    void suspend() override;
    void resume() override;
    void close() override;
    qint64 playedUs() const override;

private:
    void onStateChanged(QAudio::State state);

    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_source = nullptr;
    PcmFormat m_format;
};
