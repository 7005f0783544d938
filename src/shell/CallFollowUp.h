#pragma once

#include "line/CallRecords.h"

#include <QObject>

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

private:
    void recordingSaved(const SavedRecording &recording, bool message);
    // Runs a database step; a failure is shown and the call's follow-up goes on.
    template <typename Step> void guarded(Step step);

    CallHistory *m_history;
    MissedCalls *m_missed;
    UserPrompts &m_prompts;
};
