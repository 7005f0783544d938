#include "shell/CallFollowUp.h"

#include "common/UserPrompts.h"
#include "line/WaveFile.h"
#include "prospects/CallHistory.h"
#include "prospects/MissedCalls.h"
#include "shell/Switchboard.h"

#include <exception>

CallFollowUp::CallFollowUp(CallHistory *history, MissedCalls *missed, UserPrompts &prompts,
                           QObject *parent)
    : QObject(parent)
    , m_history(history)
    , m_missed(missed)
    , m_prompts(prompts) {}

void CallFollowUp::watch(Switchboard &board) {
    connect(&board, &Switchboard::messageSaved, this, &CallFollowUp::messageSaved);
    connect(&board, &Switchboard::conversationSaved, this, &CallFollowUp::conversationSaved);
    connect(&board, &Switchboard::faxReceived, this, &CallFollowUp::faxReceived);
    connect(&board, &Switchboard::callEnded, this, &CallFollowUp::callEnded);
}

template <typename Step> void CallFollowUp::guarded(Step step) {
    try {
        step();
    } catch (const std::exception &e) {
        m_prompts.error(QString::fromUtf8(e.what()));
    }
}

void CallFollowUp::messageSaved(const SavedRecording &message) {
    recordingSaved(message, true);
}

void CallFollowUp::conversationSaved(const SavedRecording &conversation) {
    recordingSaved(conversation, false);
}

void CallFollowUp::recordingSaved(const SavedRecording &recording, bool message) {
    if (!m_history || recording.caller.companyRow == 0)
        return;
    guarded([&] {
        int seconds = 0;
        try {
            seconds = int((WaveFile::info(recording.file).durationMs() + 500) / 1000);
        } catch (const std::exception &) {
            // A file that cannot be read still goes on the history, without its length.
        }
        m_history->add(recording.caller.companyRow,
                       {message ? CallHistory::Kind::Message : CallHistory::Kind::Recording,
                        recording.savedAt, recording.file, seconds, recording.note});
    });
}

void CallFollowUp::faxReceived(const ReceivedFax &fax) {
    if (!m_history || fax.caller.companyRow == 0)
        return;
    guarded([&] {
        m_history->add(fax.caller.companyRow,
                       {CallHistory::Kind::Fax, fax.receivedAt, fax.file, fax.pages, QString()});
    });
}

void CallFollowUp::callEnded(const EndedCall &call) {
    if (!m_missed || !EndedCall::isMissed(call.reached))
        return;
    guarded([&] {
        m_missed->add({0, call.endedAt, call.caller.callerId, call.caller.company,
                       call.caller.companyRow, call.line, reachedText(call.reached)});
    });
}

QString CallFollowUp::reachedText(EndedCall::Reached reached) {
    switch (reached) {
    case EndedCall::Reached::Ringing:
        return QStringLiteral("Hung up while ringing");
    case EndedCall::Reached::Greeting:
        return QStringLiteral("Heard the greeting");
    case EndedCall::Reached::Menu:
        return QStringLiteral("Heard the options");
    case EndedCall::Reached::Holding:
        return QStringLiteral("Waited on hold");
    case EndedCall::Reached::Options:
        return QStringLiteral("Chose an option");
    case EndedCall::Reached::Message:
        return QStringLiteral("Left a message");
    case EndedCall::Reached::Fax:
        return QStringLiteral("Sent a fax");
    case EndedCall::Reached::Transfer:
        return QStringLiteral("Transferred");
    case EndedCall::Reached::Operator:
        return QStringLiteral("Taken by the operator");
    }
    return {};
}
