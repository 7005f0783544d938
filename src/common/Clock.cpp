#include "common/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <limits>

bool Clock::waitUntil(const std::function<bool()> &done, qint64 timeoutMs) {
    const qint64 start = nowMs();
    while (!done()) {
        if (timeoutMs >= 0 && nowMs() - start >= timeoutMs)
            return false;
        waitStep();
    }
    return true;
}

qint64 SystemClock::nowMs() const {
    static QElapsedTimer elapsed = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return elapsed.elapsed();
}

QDateTime SystemClock::currentDateTime() const {
    return QDateTime::currentDateTime();
}

Clock::TimerId SystemClock::startTimer(qint64 ms, std::function<void()> callback) {
    const TimerId id = m_next++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id, timer, cb = std::move(callback)] {
        m_timers.remove(id);
        timer->deleteLater();
        cb();
    });
    m_timers.insert(id, timer);
    timer->start(int(qBound<qint64>(0, ms, qint64(std::numeric_limits<int>::max()))));
    return id;
}

void SystemClock::cancelTimer(TimerId id) {
    // Stopped now, deleted later: the deletion waits for an event loop to return, which a
    // wait started inside a handler may not do for seconds, and a running timer would still
    // call back into a caller that has cancelled it and may be gone.
    if (QTimer *timer = m_timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

void SystemClock::waitStep() {
    // processEvents with a time limit ignores WaitForMoreEvents and returns at once, so a wait
    // would spin a core; a wake-up timer bounds the sleep instead.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(20);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
