#include "line/Paging.h"

#include "common/Clock.h"
#include "common/OneShotTimer.h"
#include "common/UserPrompts.h"
#include "config/PagingList.h"
#include "line/LineCall.h"
#include "line/TelephonyDevice.h"

#include <QFileInfo>

namespace {

const QString Preparing = QStringLiteral("Prepairing for Paging");
const QString TapiBusy = QStringLiteral("Unable to Page - Tapi Busy");
const QString PagingPrefix = QStringLiteral("Paging: ");
const QString PlayingPagingWave = QStringLiteral("Playing Paging.wav");
const QString PagingWaveError =
    QStringLiteral("Error Playing Paging.wav. Check the TSP for the Device you use has the "
                   "capability to report when the other party has picked up.");
const QString PagingDots = QStringLiteral("Paging...");
const QString TimeOut = QStringLiteral("Time Out. Voice Mail Cancelled");
const QString CancelledRemotely = QStringLiteral("Voice Mail Cancelled Remotely");
const QString PlayingPagedVoiceMail = QStringLiteral("Playing Voice Mail: ");
const QString CompletedWaiting = QStringLiteral("Completed Voice Mail. Waiting for PIN Option");
const QString Completed = QStringLiteral("Completed Voice Mail");
const QString PagingPrompt = QStringLiteral("Paging.wav");

} // namespace

QString Paging::pagingNumber(const QString &dialPrefix, const QString &pageNumber) {
    return dialPrefix + u' ' + pageNumber;
}

CallState Paging::answered(CallState call) {
    // A key left from an earlier page would end the new key wait at once, since that wait looks
    // for a nonzero pageKey.
    call.pageKey = 0;
    call.mailWaiting = false;
    call.musicPlaying = false;
    call.phase = CallPhase::phPagePlayback;
    return call;
}

Paging::KeyOutcome Paging::keyOutcome(const CallState &call) {
    // The end of the call wins over a key: '*' followed by a hang-up starts no playback.
    if (call.callEnding())
        return KeyOutcome::CallEnded;
    switch (call.pageKey) {
    case 0:
        return KeyOutcome::TimedOut;
    case 2:
        return KeyOutcome::Cancelled;
    default:
        return KeyOutcome::Play;
    }
}

CallState Paging::playbackEnded(CallState call) {
    // PIN entry begins with no digits. An ending call keeps its phase, so it is not turned back
    // into PIN entry.
    call.mailboxPinDigits.clear();
    call.mailWaiting = false;
    if (!call.callEnding())
        call.phase = CallPhase::phMailboxPin;
    return call;
}

int Paging::pageKeyOf(qint64 argument) {
    // Another key gives 0, so the wait in pagedPersonAnswered() goes on as if nothing had been
    // pressed.
    return argument == PageKeyPlay ? 1 : argument == PageKeyCancel ? 2 : 0;
}

void Paging::dialPager() {
    // A named local, so the mark lasts until the function returns, the busy exit included.
    const LineCall::DiallingMark dialling(m_call);
    TelephonyDevice &device = m_call.device();
    if (m_call.state().answerArmed || device.CallState() != Tapi::StateIdle) {
        m_call.stopAllTimers();
        m_call.set(&CallState::answerArmed, false);
        device.DropCall();
        m_call.set(&CallState::phase, CallPhase::phIdle);
        m_call.report(Preparing);
    }
    // A disconnected call has been dropped by the hang-up that posted this page; the device
    // reports no idle state after that drop, so waiting for one would page "busy" for ever.
    const int state = m_call.state().lastTapiState;
    // The state was read after DropCall(), so a change reported during the drop already counts
    // here.
    if (state != Tapi::StateIdle && state != Tapi::StateDisconnected) {
        // The hang-up pages again, since the messages are still waiting.
        m_call.post(LM_HANG_UP);
        m_call.report(TapiBusy);
        return;
    }
    const LineSettings &line = m_call.settingsOfLine();
    const QString number = pagingNumber(line.dialPrefix, line.pageNumber);
    // Set before dialling, so an event raised from within DialNumber() finds the line in the
    // paging phase.
    m_call.set(&CallState::phase, CallPhase::phPaging);
    device.DialNumber(number);
    m_call.report(PagingPrefix + number);
}

void Paging::pagedPersonAnswered() {
    m_call.change(answered);
    const PagingList *list = m_call.pagingList();
    const int count = list ? list->count() : 0;

    m_call.stopAndWait();
    if (m_call.callEnding())
        return;
    if (m_call.settingsOfLine().playPagingWave) {
        try {
            if (!m_call.playAndWait(m_call.promptPath(PagingPrompt), PlayingPagingWave))
                return;
        } catch (const std::exception &) {
            m_call.report(PagingWaveError);
        }
    } else {
        m_call.report(PagingDots);
    }

    bool expired = false;
    OneShotTimer limit(m_call.clock(), [&expired] { expired = true; });
    limit.start(KeyWaitMs);
    m_call.clock().waitUntil(
        [&] { return expired || m_call.state().pageKey != 0 || m_call.callEnding(); });
    limit.stop();
    switch (keyOutcome(m_call.state())) {
    case KeyOutcome::CallEnded:
        return;
    case KeyOutcome::TimedOut:
        m_call.report(TimeOut);
        m_call.hangUpByOperator();
        return;
    case KeyOutcome::Cancelled:
        m_call.report(CancelledRemotely);
        m_call.set(&CallState::mailWaiting, false);
        m_call.hangUpByOperator();
        return;
    case KeyOutcome::Play:
        break;
    }
    // Nothing listed: the call ends as the offer's time-out would end it, rather than staying
    // connected with no timer left to end it.
    if (count < 1) {
        m_call.report(TimeOut);
        m_call.hangUpByOperator();
        return;
    }
    try {
        playWaitingMessages(count);
    } catch (const std::exception &error) {
        m_call.prompts().error(QString::fromUtf8(error.what()));
    }
    m_call.change(playbackEnded);
    m_call.report(m_call.callEnding() ? Completed : CompletedWaiting);
}

bool Paging::playWaitingMessages(int count) {
    const PagingList *list = m_call.pagingList();
    const QString beep = m_call.promptPath(PromptNames::Beep);
    for (int k = count; k >= 1; --k) {
        m_call.change([](CallState s) {
            s.phase = CallPhase::phPlayingMail;
            s.musicPlaying = false;
            return s;
        });
        const QString path = list->readText(QStringLiteral("MsgFile"), QString::number(k));
        // A message deleted since it was listed is skipped.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        if (!m_call.playAndWait(path, PlayingPagedVoiceMail + path) || !m_call.playAndWait(beep))
            return false;
    }
    return m_call.playAndWait(beep);
}

void Paging::pagedPersonKey(qint64 argument) {
    m_call.set(&CallState::pageKey, pageKeyOf(argument));
}
