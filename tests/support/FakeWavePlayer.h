#pragma once

#include "audio/WavePlayer.h"

#include <QSet>
#include <QStringList>

// A player without sound: opens any existing file unless told to refuse it, and notifies at once.
class FakeWavePlayer final : public WavePlayer {
    Q_OBJECT
public:
    using WavePlayer::WavePlayer;

    bool open(const QString &path) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    QString fileName() const override { return m_open ? m_file : QString(); }

    void play() override;
    void pause() override;
    void stop() override;
    void toStart() override;

    Mode mode() const override { return m_mode; }
    QString errorText() const override { return m_error; }
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }

    // The next play fails, as a broken sound device would.
    void failNextPlay() { m_failPlay = true; }
    // Operations in order: "open <path>", "close", "play", ...
    const QStringList &calls() const { return m_calls; }

private:
    void finish(Mode mode, bool failed = false);

    QString m_file;
    QString m_error;
    QStringList m_calls;
    Mode m_mode = Mode::NotReady;
    bool m_open = false;
    bool m_failPlay = false;
};
