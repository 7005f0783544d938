#pragma once

#include "line/LineController.h"

class Clock;
class UserPrompts;

// The call state of one line as the line's services (voice mail, paging, fax, caller
// identification, dialling) use it. The services keep no state of their own: each handler
// works on the controller's fields through this view, so the controller stays the one owner
// of the call.
class LineCall final {
public:
    explicit LineCall(LineController &line)
        : m_line(line) {}

    int lineNumber() const { return m_line.m_lineNumber; }
    TelephonyDevice &device() const { return *m_line.m_device; }
    Clock &clock() const { return m_line.m_context.clock; }
    UserPrompts &prompts() const { return m_line.m_context.prompts; }
    LineShared &shared() const { return m_line.m_context.shared; }
    const SettingsStore &settings() const { return m_line.m_context.settings; }
    ProspectsAccess *prospects() const { return m_line.m_context.prospects; }
    PinGuard *pinGuard() const { return m_line.m_context.pinGuard; }
    const TerminalSettings &terminal() const { return m_line.m_terminal; }
    const LineSettings &settingsOfLine() const { return m_line.m_line; }
    PagingList *pagingList() const { return m_line.m_pagingList ? &*m_line.m_pagingList : nullptr; }

    CallPhase &phase() const { return m_line.m_phase; }
    // The call has ended or is being ended: every wait of a service stops on it.
    bool callEnding() const {
        return m_line.m_phase == CallPhase::phEnding || m_line.m_phase == CallPhase::phIdle;
    }
    QString &mailboxPinDigits() const { return m_line.m_mailboxPinDigits; }
    int &wrongPins() const { return m_line.m_wrongPins; }
    QString &currentMailbox() const { return m_line.m_currentMailbox; }
    QString &callerId() const { return m_line.m_callerId; }
    QString &callerCompany() const { return m_line.m_callerCompany; }
    bool &queCaller() const { return m_line.m_queCaller; }
    qint64 &callerRow() const { return m_line.m_callerRow; }
    bool &lookupDone() const { return m_line.m_lookupDone; }
    bool &answerArmed() const { return m_line.m_answerArmed; }
    bool &dialling() const { return m_line.m_dialling; }
    bool &dialAttempting() const { return m_line.m_dialAttempting; }
    bool &musicPlaying() const { return m_line.m_musicPlaying; }
    bool &mailWaiting() const { return m_line.m_mailWaiting; }
    int &pageKey() const { return m_line.m_pageKey; }
    bool &playDone() const { return m_line.m_playDone; }
    int lastTapiState() const { return m_line.m_lastTapiState; }

    void post(int message, qint64 argument = 0) const { m_line.post(message, argument); }
    void report(const QString &text) const { m_line.report(text); }
    // Stops what plays, then plays a prompt in `phase` and reports `statusText`.
    void play(CallPhase phase, const QString &prompt, const QString &statusText) const {
        m_line.play(phase, false, prompt, statusText);
    }
    void showStatusText(const QString &text) const { m_line.showStatusText(text); }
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
