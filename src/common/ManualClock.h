#pragma once

#include "common/Clock.h"

#include <map>

// A clock that only moves when told to (or when a wait has nothing else to do), for tests.
class ManualClock final : public Clock {
    Q_OBJECT
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 12, 21), QTime(10, 0)));

    qint64 nowMs() const override { return m_now; }
    QDateTime currentDateTime() const override { return m_start.addMSecs(m_now); }
    TimerId startTimer(qint64 ms, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;
    void waitStep() override;

    // Moves time forward by `ms`, firing due timers in order and letting events run between.
    void advance(qint64 ms);
    // Sets the wall-clock date and time without firing timers.
    void setDateTime(const QDateTime &dateTime);
    // Fires timers in order until none is left or `limitMs` of clock time has passed.
    void runUntilIdle(qint64 limitMs = 3600 * 1000);
    bool hasPendingTimers() const { return !m_timers.empty(); }

private:
    bool fireNextDue(qint64 until);

    QDateTime m_start;
    qint64 m_now = 0;
    TimerId m_next = 1;
    // Keyed by (due time, id) so timers due together fire in the order they were started.
    std::map<std::pair<qint64, TimerId>, std::function<void()>> m_timers;
};
