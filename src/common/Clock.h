#pragma once

#include <QDateTime>
#include <QObject>
#include <functional>

class QTimer;

// The one source of time for the program: timers, prompt lengths, rings, silence and every
// wait with a time limit go through it, so tests can run a whole call in milliseconds.
class Clock : public QObject {
    Q_OBJECT
public:
    using TimerId = quint64;

    ~Clock() override = default;

    // Monotonic milliseconds since an arbitrary start.
    virtual qint64 nowMs() const = 0;
    // Wall-clock time (office hours, file names, log lines).
    virtual QDateTime currentDateTime() const = 0;

    // One-shot callback after `ms`; returns an id for cancelTimer. Never 0.
    virtual TimerId startTimer(qint64 ms, std::function<void()> callback) = 0;
    virtual void cancelTimer(TimerId id) = 0;

    // One step of a wait that lets pending events run. The system clock sleeps briefly when
    // nothing is pending; a manual clock jumps to the next timer when nothing is pending.
    virtual void waitStep() = 0;

    // Runs waitStep until `done` holds or `timeoutMs` (negative: none) has passed. True if done.
    bool waitUntil(const std::function<bool()> &done, qint64 timeoutMs = -1);
};

// Real time: Qt timers and the event loop.
class SystemClock final : public Clock {
    Q_OBJECT
public:
    qint64 nowMs() const override;
    QDateTime currentDateTime() const override;
    TimerId startTimer(qint64 ms, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;
    void waitStep() override;

private:
    QHash<TimerId, QTimer *> m_timers;
    TimerId m_next = 1;
};
