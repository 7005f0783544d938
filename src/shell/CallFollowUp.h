#pragma once

#include "line/CallRecords.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

class CallHistory;
class MissedCalls;
class Switchboard;
class UserPrompts;

// The main terminal's follow-up of what its calls leave: each voice message, received fax and
// recorded conversation of an identified caller goes on the company's contact history, and a
// call that ended before the caller got anywhere joins the missed calls. Either part may be
// missing (no database).
class CallFollowUp final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallFollowUp)
public:
    CallFollowUp(CallHistory *history, MissedCalls *missed, UserPrompts &prompts,
                 QObject *parent = nullptr);

    // Follows every line of the switchboard.
    void watch(Switchboard &board);

    void messageSaved(const SavedRecording &message);
    void conversationSaved(const SavedRecording &conversation);
    void faxReceived(const ReceivedFax &fax);
    void callEnded(const EndedCall &call);

    // How far a missed caller got, as the missed calls list shows it.
    static QString reachedText(EndedCall::Reached reached);

    // Writes that found the database server away wait here, in order, and are tried again
    // every RetryMs until it answers; none is dropped.
    static constexpr int RetryMs = 10'000;
    int pendingCount() const { return int(m_pending.size()); }
    void retryPending();

private:
    void recordingSaved(const SavedRecording &recording, bool message);
    // Runs a database step; a lost server queues it, any other failure is shown, and the
    // call's follow-up goes on.
    void guarded(std::function<void()> step);
    // False when the server was away: the step stays for later.
    bool attempt(const std::function<void()> &step);

    std::vector<std::function<void()>> m_pending;
    QTimer m_retry;

    CallHistory *m_history;
    MissedCalls *m_missed;
    UserPrompts &m_prompts;
};
