#pragma once

#include "browsers/WavePlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>

// The desk player on Qt Multimedia. Opening checks the file itself first, so a missing file or
// one that is not a wave file fails at once with a reason instead of later on the sound device.
class QtWavePlayer final : public WavePlayer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtWavePlayer)
public:
    explicit QtWavePlayer(QObject *parent = nullptr);
    ~QtWavePlayer() override;

    bool open(const QString &path) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    QString fileName() const override { return m_open ? m_file : QString(); }

    void play() override;
    void pause() override;
    void stop() override;
    void toStart() override;

    Mode mode() const override;
    QString errorText() const override { return m_error; }

    // Why `path` cannot be played as a wave file, or empty when it can be opened.
    static QString checkWaveFile(const QString &path);

private:
    void onStateChanged();
    void onError(QMediaPlayer::Error error, const QString &text);

    QMediaPlayer m_player;
    QAudioOutput m_output;
    QString m_file;
    QString m_error;
    bool m_open = false;
};
