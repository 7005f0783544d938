/*
 * Wraps the clock's timer ids so that at most one timer is pending per object.
 */
#include "common/OneShotTimer.h"

OneShotTimer::OneShotTimer(Clock &clock, std::function<void()> onTimeout)
    : m_clock(clock)
    , m_onTimeout(std::move(onTimeout)) {}

OneShotTimer::~OneShotTimer() {
    stop();
}

void OneShotTimer::start() {
    start(m_intervalMs);
}

void OneShotTimer::start(qint64 ms) {
    stop();
    m_id = m_clock.startTimer(ms, [this] {
        // Cleared before the callback, so that a restart made inside it keeps its new id.
        m_id = 0;
        m_onTimeout();
    });
}

void OneShotTimer::stop() {
    if (m_id != 0) {
        m_clock.cancelTimer(m_id);
        m_id = 0;
    }
}
