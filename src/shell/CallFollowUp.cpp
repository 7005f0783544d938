#include "shell/CallFollowUp.h"

#include "common/UserPrompts.h"
#include "line/WaveFile.h"
#include "prospects/CallHistory.h"
#include "prospects/EngineError.h"
#include "prospects/MissedCalls.h"
#include "shell/Switchboard.h"

#include <QLoggingCategory>
#include <exception>

namespace {

Q_LOGGING_CATEGORY(followUpLog, "telvoran.followup")

} // namespace

CallFollowUp::CallFollowUp(CallHistory *history, MissedCalls *missed, UserPrompts &prompts,
                           QObject *parent)
    : QObject(parent)
    , m_history(history)
    , m_missed(missed)
    , m_prompts(prompts) {
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &CallFollowUp::retryPending);
}

void CallFollowUp::watch(Switchboard &board) {
    connect(&board, &Switchboard::messageSaved, this, &CallFollowUp::messageSaved);
    connect(&board, &Switchboard::conversationSaved, this, &CallFollowUp::conversationSaved);
    connect(&board, &Switchboard::faxReceived, this, &CallFollowUp::faxReceived);
    connect(&board, &Switchboard::callEnded, this, &CallFollowUp::callEnded);
}

bool CallFollowUp::attempt(const std::function<void()> &step) {
    try {
        step();
    } catch (const EngineError &e) {
        if (e.code() == EngineError::ConnectionLost)
            return false;
        m_prompts.error(e.message());
    } catch (const std::exception &e) {
        m_prompts.error(QString::fromUtf8(e.what()));
    }
    return true;
}

void CallFollowUp::guarded(std::function<void()> step) {
    // Behind writes that wait already: a call's rows keep their order.
    if (m_pending.empty() && attempt(step))
        return;
    m_pending.push_back(std::move(step));
    qCWarning(followUpLog) << "the database server is away:" << m_pending.size()
                           << "call record(s) wait to be written";
    m_retry.start();
}

void CallFollowUp::retryPending() {
    while (!m_pending.empty()) {
        if (!attempt(m_pending.front()))
            return;
        m_pending.erase(m_pending.begin());
    }
    m_retry.stop();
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
    guarded([history = m_history, recording, message] {
        int seconds = 0;
        try {
            seconds = int((WaveFile::info(recording.file).durationMs() + 500) / 1000);
        } catch (const std::exception &) {
            // A file that cannot be read still goes on the history, without its length.
        }
        history->add(recording.caller.companyRow,
                     {message ? CallHistory::Kind::Message : CallHistory::Kind::Recording,
                      recording.savedAt, recording.file, seconds, recording.note});
    });
}

void CallFollowUp::faxReceived(const ReceivedFax &fax) {
    if (!m_history || fax.caller.companyRow == 0)
        return;
    guarded([history = m_history, fax] {
        history->add(fax.caller.companyRow,
                     {CallHistory::Kind::Fax, fax.receivedAt, fax.file, fax.pages, QString()});
    });
}

void CallFollowUp::callEnded(const EndedCall &call) {
    if (!m_missed || !EndedCall::isMissed(call.reached))
        return;
    guarded([missed = m_missed, call] {
        missed->add({0, call.endedAt, call.caller.callerId, call.caller.company,
                     call.caller.companyRow, call.line, reachedText(call.reached)});
    });
}

// Covers every stage, not just those that count as missed. There is no default case, so a compiler
// can warn when a stage is added without a text; a value outside the enum gives an empty string.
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
