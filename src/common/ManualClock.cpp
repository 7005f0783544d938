#include "common/ManualClock.h"

#include <QCoreApplication>

namespace {
// Counts the events delivered while it is installed on the application.
class EventCounter final : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *) override {
        ++count;
        return false;
    }
};
} // namespace

ManualClock::ManualClock(QDateTime start)
    : m_start(std::move(start)) {}

Clock::TimerId ManualClock::startTimer(qint64 ms, std::function<void()> callback) {
    const TimerId id = m_next++;
    m_timers.emplace(std::make_pair(m_now + qMax<qint64>(0, ms), id), std::move(callback));
    return id;
}

void ManualClock::cancelTimer(TimerId id) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->first.second == id) {
            m_timers.erase(it);
            return;
        }
    }
}

bool ManualClock::fireNextDue(qint64 until) {
    if (m_timers.empty() || m_timers.begin()->first.first > until)
        return false;
    auto node = m_timers.extract(m_timers.begin());
    m_now = qMax(m_now, node.key().first);
    node.mapped()();
    return true;
}

// Delivers pending events once; true when any was delivered.
static bool deliverPendingEvents() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    EventCounter counter;
    app->installEventFilter(&counter);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    app->removeEventFilter(&counter);
    return counter.count > 0;
}

// Events posted while events are delivered wait for the next pass; time stands still until
// no more are pending (bounded, in case something posts for ever).
static void drainPendingEvents() {
    for (int pass = 0; pass < 100000 && deliverPendingEvents(); ++pass) {
    }
}

void ManualClock::waitStep() {
    // Time stands still while events are pending: the wait's own flag may now be set.
    if (deliverPendingEvents())
        return;
    // Nothing else can happen until the next timer, so time jumps to it.
    if (!fireNextDue(m_now) && !m_timers.empty())
        fireNextDue(m_timers.begin()->first.first);
}

void ManualClock::advance(qint64 ms) {
    const qint64 until = m_now + ms;
    drainPendingEvents();
    while (fireNextDue(until))
        drainPendingEvents();
    m_now = until;
}

void ManualClock::setDateTime(const QDateTime &dateTime) {
    m_start = dateTime.addMSecs(-m_now);
}

void ManualClock::runUntilIdle(qint64 limitMs) {
    const qint64 until = m_now + limitMs;
    drainPendingEvents();
    while (fireNextDue(until))
        drainPendingEvents();
}
