#pragma once

#include <QString>
#include <QStringList>

class LineCall;
struct CallState;
struct TerminalSettings;
enum class CallPhase : int;

// Remote voice-mail access: a caller who typed a PIN after '#' and ended it with '*' hears a
// mailbox, empties the mailbox last used on the line, or resets the paging list.
class RemoteVoiceMail final {
public:
    explicit RemoteVoiceMail(const LineCall &call)
        : m_call(call) {}

    // LM_MAILBOX_PIN: acts on the digits typed. PINs are compared as whole texts in the order
    // paging-list reset, delete, mailboxes 1 to 9, mailbox 0; an empty PIN setting never
    // matches. A PIN that matches none, or any PIN while the terminal's PIN entry is locked,
    // is wrong: it is traced in the call record file and counted; the third of a call hangs
    // up after the busy prompt.
    void pinEntered();

    // The wave files of a mailbox, in the order they are played (by name, as the directory
    // lists them); none when the directory does not exist.
    static QStringList messagesOf(const QString &mailbox);
    // Removes the regular files directly inside `mailbox` and returns how many went. Links
    // are neither followed nor removed, subdirectories are left alone, and a file that cannot
    // be removed is skipped.
    static int deleteMessages(const QString &mailbox);

    // What a PIN typed after '#' does.
    enum class PinAction { None, ResetPagingList, DeleteMailbox, PlayMailbox, Wrong };
    struct PinChoice {
        PinAction action;
        // The mailbox's option digit, for PlayMailbox.
        int mailbox = 0;
    };
    // The decision on `digits` with the terminal's PINs. PINs are compared as whole texts in
    // the order paging-list reset, delete, mailboxes 1 to 9, mailbox 0; an empty PIN setting
    // never matches; an empty entry is no guess; while PIN entry is `locked` every PIN is wrong.
    static PinChoice choose(const TerminalSettings &terminal, const QString &digits, bool locked);
    // A playback of `phase` starts: no music plays under it.
    static CallState playbackStarts(CallState call, CallPhase phase);
    // Digits emptied; back to PIN entry unless the call is ending.
    static CallState backToPinEntry(CallState call);

private:
    void wrongPin();
    void resetPagingList();
    void playMailbox();
    void deleteMailbox();

    const LineCall &m_call;
};
