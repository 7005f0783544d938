#pragma once

#include "line/LineController.h"

#include <utility>

class Clock;
class UserPrompts;

// What a line's services (voice mail, paging, fax, caller identification, dialling) may see
// and do of their line's call. The services keep no state of their own and hold no reference
// into the controller: they read the call as it stands now (`state()`), change it only through
// `change()`, which hands the current state to a function and takes back the next one at once,
// and ask the controller for everything that plays, waits or reports. Since other handlers run
// inside every wait, a service reads the state again after each one.
class LineCall final {
public:
    explicit LineCall(LineController &line)
        : m_line(line) {}

    int lineNumber() const { return m_line.m_lineNumber; }
    TelephonyDevice &device() const { return *m_line.m_device; }
    Clock &clock() const { return m_line.m_context.clock; }
    UserPrompts &prompts() const { return m_line.m_context.prompts; }
    ProspectsAccess *prospects() const { return m_line.m_context.prospects; }
    const LineShared &shared() const { return m_line.m_context.shared; }
    PinGuard *pinGuard() const { return m_line.m_context.pinGuard; }
    const TerminalSettings &terminal() const { return m_line.m_terminal; }
    const LineSettings &settingsOfLine() const { return m_line.m_line; }
    PagingList *pagingList() const { return m_line.m_pagingList ? &*m_line.m_pagingList : nullptr; }

    // The terminal's values a service reads or advances.
    QString callRecordFile() const;
    void countDialledCall() const;

    // The call as it stands now.
    const CallState &state() const { return m_line.m_call; }
    bool callEnding() const { return m_line.m_call.callEnding(); }
    // `next` receives the current state and returns the next one. It runs at once and must
    // not wait, so nothing else can change the call in between.
    template <typename Next> void change(Next &&next) const {
        m_line.m_call = std::forward<Next>(next)(std::as_const(m_line.m_call));
    }

    // Sets one value of the call.
    template <typename T, typename V> void set(T CallState::*field, V &&value) const {
        m_line.m_call.*field = std::forward<V>(value);
    }

    // Marks the call as dialling out for the lifetime of the mark, also when an error ends the
    // step: with it set, the hang-up neither starts the re-arm timer nor arms the line.
    class DiallingMark final {
    public:
        explicit DiallingMark(const LineCall &call);
        ~DiallingMark();
        Q_DISABLE_COPY_MOVE(DiallingMark)

    private:
        const LineCall &m_call;
    };

    void post(int message, qint64 argument = 0) const { m_line.post(message, argument); }
    void report(const QString &text) const { m_line.report(text); }
    // Stops what plays, then plays a prompt in `phase` and reports `statusText`.
    void play(CallPhase phase, const QString &prompt, const QString &statusText) const {
        m_line.play(phase, false, prompt, statusText);
    }
    void showStatusText(const QString &text) const { m_line.showStatusText(text); }
    void popUpCaller(qint64 row) const { emit m_line.callerPoppedUp(row); }
    void stopAndWait() const { m_line.stopAndWait(); }
    void hangUpByOperator() const { m_line.hangUpByOperator(); }
    void stopAllTimers() const { m_line.stopAllTimers(); }
    void processPendingEvents() const { m_line.processPendingEvents(); }
    QString promptPath(const QString &name) const { return m_line.promptPath(name); }
    void waitWithValve(const std::function<bool()> &done,
                       const std::function<bool()> &valve) const {
        m_line.waitWithValve(done, valve);
    }

    // The call time-out keeps running if it runs; `Timer` and the PIN timer stop.
    void startTimeoutKeepRunning() const {
        // An interval of 0 means the call never times out.
        if (m_line.m_timerTimeout.interval() > 0 && !m_line.m_timerTimeout.isActive())
            m_line.m_timerTimeout.start();
    }
    void stopKeypadTimers() const {
        m_line.m_timer.stop();
        m_line.m_timerSupportPin.stop();
    }

    // Plays a file into the call and waits until it has played, or until the call ends.
    // Returns false when the call ended. A file that cannot be played throws.
    bool playAndWait(const QString &file, const QString &statusText = {}) const;

private:
    LineController &m_line;
};
