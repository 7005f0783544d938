#pragma once

#include "audio/AudioInput.h"

#include <QByteArray>

// A sound input without a sound device: the test hands it the sound the device would hear.
class FakeAudioInput final : public AudioInput {
    Q_OBJECT
public:
    using AudioInput::AudioInput;

    QString open(const PcmFormat &wanted) override;
    PcmFormat format() const override { return m_format; }
    QString start(QIODevice &sink) override;
    void suspend() override { m_suspended = true; }
    void resume() override { m_suspended = false; }
    void close() override;

    // The device gives only this format; what is asked for otherwise is answered with it.
    void giveOnly(const PcmFormat &format) { m_only = format; }
    // Every open fails with this text, as on a machine without sound.
    void refuse(const QString &why) { m_refusal = why; }
    // The device hears `pcm` (16-bit in format()); written to the sink unless suspended.
    void hear(const QByteArray &pcm);
    void breakDown(const QString &why) { emit failed(why); }

    bool isOpen() const { return m_open; }

private:
    QIODevice *m_sink = nullptr;
    PcmFormat m_format;
    PcmFormat m_only;
    QString m_refusal;
    bool m_open = false;
    bool m_suspended = false;
};
