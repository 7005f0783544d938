#pragma once

#include <QWidget>

class PlayerPanel;
class QLabel;
class QToolButton;

// The four buttons of a desk player panel (play, pause, stop and back to the start) and the
// elapsed and total time of the open file.
class WavePlayerBar final : public QWidget {
    Q_OBJECT
public:
    explicit WavePlayerBar(PlayerPanel &panel, QWidget *parent = nullptr);

    QToolButton *playButton() const { return m_play; }
    QToolButton *pauseButton() const { return m_pause; }
    QToolButton *stopButton() const { return m_stop; }
    QToolButton *startButton() const { return m_start; }
    QLabel *timeLabel() const { return m_time; }

private:
    QToolButton *m_play;
    QToolButton *m_pause;
    QToolButton *m_stop;
    QToolButton *m_start;
    QLabel *m_time;
};
