#pragma once

#include "audio/AudioOutput.h"

#include <QByteArray>

// A sound output without a sound device: the test pulls the sound as a device would and sees
// exactly the bytes a device would have played.
class FakeAudioOutput final : public AudioOutput {
    Q_OBJECT
public:
    using AudioOutput::AudioOutput;

    QString open(const PcmFormat &wanted) override;
    PcmFormat format() const override { return m_format; }
    QString start(QIODevice &source) override;
    void suspend() override { m_suspended = true; }
    void resume() override { m_suspended = false; }
    void close() override;
    qint64 playedUs() const override;

    // The device takes only this format; what is asked for otherwise is answered with it.
    void takeOnly(const PcmFormat &format) { m_only = format; }
    // Every open fails with this text, as on a machine without sound.
    void refuse(const QString &why) { m_refusal = why; }
    // Pulls up to `bytes` from the source, as the device does while it plays; at the source's
    // end the output is drained.
    QByteArray pull(qint64 bytes);
    // Everything left, pulled in device-sized reads.
    QByteArray pullAll();
    // The device breaks while it plays.
    void breakDown(const QString &why) { emit failed(why); }

    bool isOpen() const { return m_open; }
    bool isPlaying() const { return m_source && !m_suspended; }
    bool isSuspended() const { return m_suspended; }
    PcmFormat wanted() const { return m_wanted; }
    int opens() const { return m_opens; }

private:
    QIODevice *m_source = nullptr;
    PcmFormat m_format;
    PcmFormat m_wanted;
    PcmFormat m_only;
    QString m_refusal;
    qint64 m_played = 0;
    int m_opens = 0;
    bool m_open = false;
    bool m_suspended = false;
};
