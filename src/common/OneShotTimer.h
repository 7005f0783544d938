#pragma once

#include "common/Clock.h"

// A one-shot timer on the program's clock: it stops itself when it fires.
class OneShotTimer final {
    Q_DISABLE_COPY_MOVE(OneShotTimer)
public:
    OneShotTimer(Clock &clock, std::function<void()> onTimeout);
    ~OneShotTimer();

    void setInterval(qint64 ms) { m_intervalMs = ms; }
    qint64 interval() const { return m_intervalMs; }
    // Starts (or restarts) the timer with its interval.
    void start();
    void start(qint64 ms);
    void stop();
    bool isActive() const { return m_id != 0; }

private:
    Clock &m_clock;
    std::function<void()> m_onTimeout;
    qint64 m_intervalMs = 0;
    Clock::TimerId m_id = 0;
};
