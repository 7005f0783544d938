#pragma once

#include "audio/AudioInput.h"

#include <QAudio>
#include <memory>

class QAudioSource;

// The sound device's input through Qt's audio source, which speaks to PulseAudio (or ALSA)
// directly. The device is looked up and opened only at open().
class QtAudioInput final : public AudioInput {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtAudioInput)
public:
    explicit QtAudioInput(QObject *parent = nullptr);
    ~QtAudioInput() override;

    QString open(const PcmFormat &wanted) override;
    PcmFormat format() const override { return m_format; }
    QString start(QIODevice &sink) override;
    void suspend() override;
    void resume() override;
    void close() override;

private:
    void onStateChanged(QAudio::State state);

    std::unique_ptr<QAudioSource> m_source;
    PcmFormat m_format;
};
