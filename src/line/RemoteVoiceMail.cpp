/*
 * Turns the digits a caller has typed into one action and carries it out. choose() decides without
 * side effects, and pinEntered() then resets the paging list, plays or deletes a mailbox, or
 * counts a wrong PIN. A play PIN stores its mailbox in currentMailbox, and the delete PIN empties
 * the mailbox stored there. Playing and deleting return to PIN entry, while the reset hangs up.
 * Wrong PINs are counted for this call in CallState and across calls in PinGuard.
 */
#include "line/RemoteVoiceMail.h"

#include "common/UserPrompts.h"
#include "config/PagingList.h"
#include "line/CallLog.h"
#include "line/CallerIdentification.h"
#include "line/LineCall.h"
#include "line/PinGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString ResetRemotely = QStringLiteral("Voice Mail Waiting Reset Remotely");
const QString PlayingVoiceMail = QStringLiteral("Playing Voice Mail:");
const QString DeletingVoiceMail = QStringLiteral("Deleting Voice Mail: ");
const QString TooManyWrongPins = QStringLiteral("Too many wrong PINs - Hanging Up");
const QString PinEntryLocked = QStringLiteral("PIN entry locked after repeated wrong PINs");
const QString WrongPinCompany = QStringLiteral("Wrong PIN");
// Wrong PINs one call may type before the line hangs up.
constexpr int WrongPinsPerCall = 3;

bool matches(const QString &pin, const QString &digits) {
    // A PIN that is not set matches nothing, so its option cannot be reached.
    return !pin.isEmpty() && pin == digits;
}

} // namespace

RemoteVoiceMail::PinChoice RemoteVoiceMail::choose(const TerminalSettings &terminal,
                                                   const QString &digits, bool locked) {
    // An empty entry ('#' then '*') is no guess.
    if (digits.isEmpty())
        return {PinAction::None};
    // While PIN entry is locked a PIN is not compared at all, so guessing learns nothing.
    if (locked)
        return {PinAction::Wrong};
    // The order settles equal PINs: the two delete PINs come before the mailboxes, and mailbox 0
    // comes last. If mailboxes 4 and 0 both have 1234, typing 1234 opens 4.
    if (matches(terminal.pageBoxDeletePin, digits))
        return {PinAction::ResetPagingList};
    if (matches(terminal.mailBoxDeletePin, digits))
        return {PinAction::DeleteMailbox};
    for (int option : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
        if (matches(terminal.mailBoxPins[size_t(option)], digits))
            return {PinAction::PlayMailbox, option};
    }
    return {PinAction::Wrong};
}

void RemoteVoiceMail::pinEntered() {
    const TerminalSettings &terminal = m_call.terminal();
    PinGuard *guard = m_call.pinGuard();
    // Without a guard there is no lock across calls, and only the limit for one call applies.
    const PinChoice choice =
        choose(terminal, m_call.state().mailboxPinDigits, guard && guard->isLocked());
    switch (choice.action) {
    case PinAction::None:
        return;
    case PinAction::ResetPagingList:
        resetPagingList();
        return;
    case PinAction::DeleteMailbox:
        deleteMailbox();
        return;
    case PinAction::PlayMailbox:
        // Set before playMailbox(), which reads the mailbox from the call state; a later delete
        // PIN reads it there too.
        m_call.set(&CallState::currentMailbox, terminal.msgIn[size_t(choice.mailbox)]);
        playMailbox();
        return;
    case PinAction::Wrong:
        wrongPin();
        return;
    }
}

void RemoteVoiceMail::wrongPin() {
    // Cleared so that the next attempt does not continue the wrong digits.
    m_call.set(&CallState::mailboxPinDigits, QString());
    const QDateTime now = m_call.clock().currentDateTime();
    // The trace names the caller, never the digits typed.
    if (const QString file = m_call.callRecordFile(); !file.isEmpty()) {
        try {
            CallLog::appendLine(file,
                                CallLog::callRecordLine(
                                    now, CallerIdentification::digitsOf(m_call.state().callerId),
                                    WrongPinCompany, m_call.lineNumber()));
        } catch (const std::exception &error) {
            // A record that cannot be written is reported, and the wrong PIN is still counted
            // below.
            m_call.prompts().error(QString::fromUtf8(error.what()));
        }
    }
    if (PinGuard *guard = m_call.pinGuard()) {
        // Read before the guard's wrongPin(), which returns false while a lock runs. Without it
        // only the PIN that starts the lock would be reported, and later ones in the same lock
        // would not.
        const bool wasLocked = guard->isLocked();
        if (guard->wrongPin() || wasLocked)
            m_call.report(PinEntryLocked + QStringLiteral(" until ") +
                          CallLog::dateTimeText(guard->lockedUntil()));
    }
    // Counts during a lock as well, so the third wrong entry of a call leads to the busy prompt
    // whether or not PIN entry is locked.
    m_call.set(&CallState::wrongPins, m_call.state().wrongPins + 1);
    if (m_call.state().wrongPins >= WrongPinsPerCall) {
        m_call.set(&CallState::musicPlaying, false);
        m_call.play(CallPhase::phEnding, PromptNames::Busy, TooManyWrongPins);
        return;
    }
    // The caller may type another PIN.
}

void RemoteVoiceMail::resetPagingList() {
    if (PagingList *list = m_call.pagingList())
        list->reset();
    m_call.set(&CallState::mailWaiting, false);
    m_call.report(ResetRemotely);
    m_call.hangUpByOperator();
}

QStringList RemoteVoiceMail::messagesOf(const QString &mailbox) {
    // QDir takes an empty path as the current directory, whose files would be played as messages.
    if (mailbox.isEmpty())
        return {};
    QDir dir(mailbox);
    // QDir matches name filters without regard to case unless told otherwise, so "A.WAV" is listed
    // too.
    dir.setNameFilters({QStringLiteral("*.wav")});
    dir.setFilter(QDir::Files | QDir::Hidden);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    QStringList paths;
    for (const QString &name : dir.entryList())
        paths << mailbox + u'/' + name;
    return paths;
}

CallState RemoteVoiceMail::playbackStarts(CallState call, CallPhase phase) {
    call.musicPlaying = false;
    call.phase = phase;
    return call;
}

void RemoteVoiceMail::playMailbox() {
    m_call.change(
        [](CallState s) { return playbackStarts(std::move(s), CallPhase::phPlayingMail); });
    try {
        m_call.stopAndWait();
        const QString beep = m_call.promptPath(PromptNames::Beep);
        // The call may have ended during stopAndWait(); then not even the first message starts.
        bool ended = m_call.callEnding();
        for (const QString &message : messagesOf(m_call.state().currentMailbox)) {
            if (ended)
                break;
            // Two messages give message, beep, message, beep and the closing beep; an empty
            // mailbox gives the closing beep alone. Once a step reports the end of the call, the
            // steps after it are skipped.
            ended = !m_call.playAndWait(message, PlayingVoiceMail + message) ||
                    !m_call.playAndWait(beep);
        }
        if (!ended)
            m_call.playAndWait(beep);
    } catch (const std::exception &error) {
        // A prompt that cannot be played ends the playback; the caller is back at PIN entry.
        m_call.prompts().error(QString::fromUtf8(error.what()));
    }
    m_call.change(backToPinEntry);
}

int RemoteVoiceMail::deleteMessages(const QString &mailbox) {
    // An empty path would mean the current directory, and its files would be deleted.
    if (mailbox.isEmpty())
        return 0;
    const QDir dir(mailbox);
    int removed = 0;
    // Links are left out of the listing, so nothing outside the mailbox is ever reached.
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QFileInfo info(dir.filePath(name));
        // Tested again just before the removal, since the entry may have changed after the
        // listing.
        if (info.isSymLink() || !info.isFile())
            continue;
        // A file that cannot be removed is left out of the count, and the loop goes on with the
        // next.
        if (QFile::remove(info.filePath()))
            ++removed;
    }
    return removed;
}

void RemoteVoiceMail::deleteMailbox() {
    // A copy, so the report and the deletion name the same mailbox even if the call state changes
    // in between.
    const QString mailbox = m_call.state().currentMailbox;
    // No mailbox has been opened or chosen on this line yet: nothing to delete.
    if (!mailbox.isEmpty())
        m_call.report(DeletingVoiceMail + mailbox);
    m_call.change(
        [](CallState s) { return playbackStarts(std::move(s), CallPhase::phDeletingMail); });
    try {
        deleteMessages(mailbox);
        m_call.stopAndWait();
        m_call.playAndWait(m_call.promptPath(PromptNames::Beep));
    } catch (const std::exception &error) {
        m_call.prompts().error(QString::fromUtf8(error.what()));
    }
    // Outside the try block, so a failed deletion or beep also leads back to PIN entry.
    m_call.change(backToPinEntry);
}

CallState RemoteVoiceMail::backToPinEntry(CallState call) {
    // Digits still held from the finished action would otherwise become the start of the next PIN.
    // An ending call keeps its phase, so it does not reopen PIN entry.
    call.mailboxPinDigits.clear();
    if (!call.callEnding())
        call.phase = CallPhase::phMailboxPin;
    return call;
}
