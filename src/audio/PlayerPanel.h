#pragma once

#include "audio/WavePlayer.h"
#include "common/UserPrompts.h"

#include <QObject>

// The status line of a player panel: the button texts set before the player acts, the mode
// names after each notification, and the player's error shown when a file will not open or
// will not play; beside it the elapsed and total time.
class PlayerPanel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayerPanel)
public:
    PlayerPanel(WavePlayer &player, UserPrompts &prompts, const QString &initialStatus,
                QObject *parent = nullptr);

    WavePlayer &player() { return m_player; }
    QString status() const { return m_status; }
    void setStatus(const QString &status);
    // "elapsed / total", "0:00 / 0:00" with no file open.
    QString timeText() const;

    // Closes what is open first; shows the player's error when the file will not open.
    bool openFile(const QString &path);
    void close();

    void play();
    void pause();
    void stop();
    void toStart();

signals:
    void statusChanged(const QString &status);
    void timeChanged(const QString &text);

private:
    void onNotified(WavePlayer::Mode mode, bool failed);

    WavePlayer &m_player;
    UserPrompts &m_prompts;
    QString m_status;
};
