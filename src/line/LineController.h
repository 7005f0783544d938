#pragma once

#include "line/CallRecords.h"

#include "common/OneShotTimer.h"
#include "config/LineSettings.h"
#include "config/PagingList.h"
#include "config/TerminalSettings.h"
#include "line/CallState.h"
#include "line/LineEvent.h"
#include "line/LineTypes.h"
#include "line/PromptDirectory.h"
#include "line/Tapi.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class Clock;
class LineOutput;
class LineShared;
class OfficeCalendar;
class PinGuard;
class ProspectsAccess;
class SettingsStore;
class TelephonyDevice;
class UserPrompts;

// What the terminal gives every line it creates, named field by field. The optional parts may
// be null: a line without an office calendar greets every call, one without prospects finds no
// PIN and no caller.
struct LineContext {
    Clock &clock;
    UserPrompts &prompts;
    LineShared &shared;
    LineOutput &output;
    const SettingsStore &settings;
    // Base directory: prompts in "MsgOut", conversations in "RecCall".
    QString baseDirectory;
    OfficeCalendar *officeCalendar = nullptr;
    ProspectsAccess *prospects = nullptr;
    // The terminal's count of wrong remote PINs; null: no lock, only the count of the call.
    PinGuard *pinGuard = nullptr;
};

// The logic of the line window TCtForm: the automatic attendant of one telephone line. It owns
// the line's telephony device, its four timers and its call state, turns device events and
// operator commands into line messages posted to itself, and handles those one at a time in
// posting order on the user-interface thread. Waits inside a handler keep handling pending
// events through the clock, so other handlers (of this line and of others) run inside them.
//
// Status texts leave through LineOutput (the terminal network); every terminal hands them back
// to showStatusText, which fills the line's status list.
class LineController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineController)
public:
    LineController(int lineNumber, std::unique_ptr<TelephonyDevice> device, LineContext context,
                   QObject *parent = nullptr);
    ~LineController() override;

    // The creation steps after construction: settings, device values, capture format, time-out,
    // and on the main terminal the guarded device preparation (which may wait and arm).
    void create();
    // The settings create() read, read again (the attendant's reload): the device keeps the one
    // it drives, the line takes its values as from the telephony defaults dialog. A call that is
    // up goes on and reads what it reads next from the new values. False (the error told, the
    // old values kept) when the settings cannot be read.
    bool reloadSettings();

    // --- Line actions (the main terminal's receiver of terminal commands runs them).
    void requestAutoAnswer();
    void hangUpByOperator();
    void pickUpCall();
    void startHoldMusic();
    void transferToOption2() { transferToOption(2); }
    void transferToOption9() { transferToOption(9); }
    void startCallRecording();
    void stopCallRecording();
    // DialCommand arriving on the main terminal: end what the line does, wait until the device
    // is idle and dial the number exactly as given. Counts it in CallsDialled and emits
    // numberDialled.
    void dialNumber(const QString &number);
    // A status of this line arriving from the terminal network: the text joins the list; an
    // incoming call also starts the caller lookup when the line looks callers up.
    void statusArrived(const LineEvent &event);
    // Adds a text to this terminal's status list, and nothing else.
    void showStatusText(const QString &text);
    // NewCallNotice arriving for this line: the list starts afresh.
    void clearStatusList();

    // "&Find Caller ID": the manual caller lookup, shown on this terminal only.
    void findCallerId();
    // The line's values as the telephony defaults dialog for this line left them, taken at
    // once: the ring count goes to the device; the time-out interval changes only at the next
    // creation, and the device's fax switch keeps its value from creation.
    void takeOverLineSettings(const LineSettings &values);

    // Posts a line message to this line; it runs after the running handler returns.
    void post(int message, qint64 argument = 0, qint64 argument2 = 0);

    // StopAndWait: stop a playing prompt or a running recording and wait until the device's
    // player or recorder has closed.
    void stopAndWait();

    // --- State, read by the line window and by tests.
    int lineNumber() const { return m_lineNumber; }
    QString caption() const;
    TelephonyDevice &device() const { return *m_device; }
    // Read once at creation: the terminal's telephony values and the line's own.
    const TerminalSettings &terminalSettings() const { return m_terminal; }
    const LineSettings &lineSettings() const { return m_line; }
    // The call as it stands now; read again after anything that waits.
    const CallState &callState() const { return m_call; }
    CallPhase phase() const { return m_call.phase; }
    int menuRound() const { return m_call.menuRound; }
    QChar optionDigit() const { return m_call.optionDigit; }
    QString pinDigits() const { return m_call.pinDigits; }
    int wrongPins() const { return m_call.wrongPins; }
    QString mailboxPinDigits() const { return m_call.mailboxPinDigits; }
    QString messageFile() const { return m_call.messageFile; }
    QString currentMailbox() const { return m_call.currentMailbox; }
    QString callerId() const { return m_call.callerId; }
    QString callerCompany() const { return m_call.callerCompany; }
    bool queCaller() const { return m_call.queCaller; }
    bool answerArmed() const { return m_call.answerArmed; }
    bool dialling() const { return m_call.dialling; }
    bool musicPlaying() const { return m_call.musicPlaying; }
    bool mailWaiting() const { return m_call.mailWaiting; }
    bool modemReady() const { return m_modemReady; }
    bool waveIdle() const { return m_waveIdle; }
    bool playDone() const { return m_call.playDone; }
    int lastTapiState() const { return m_call.lastTapiState; }
    const QStringList &statusList() const { return m_statusList; }
    QString promptDirectory() const { return m_promptDirectory; }
    QString recCallDirectory() const { return m_recCallDirectory; }
    // True when any of the four timers is running.
    bool anyTimerActive() const;
    bool timerActive() const { return m_timer.isActive(); }
    bool reArmTimerActive() const { return m_timerCancelCall.isActive(); }
    bool pinTimerActive() const { return m_timerSupportPin.isActive(); }
    bool timeoutTimerActive() const { return m_timerTimeout.isActive(); }

    // The path of a prompt in the prompt directory, matched without regard to case; the name
    // as given when no file matches (the play then fails).
    QString promptPath(const QString &name) const;

    // Company and queue mark of the caller, as the caller lookup leaves them.
    void setCaller(const QString &company, bool queCaller);

signals:
    void statusTextShown(const QString &text);
    void statusListCleared();
    // A line message is about to be handled, with the phase at that moment.
    void messageHandling(int message, CallPhase phase);
    // The computer's own beep before the hold music of a waiting caller.
    void beepRequested();
    // A number was dialled: CallsDialled (held by the prospects window) counts one more.
    void numberDialled();
    // A caller's message, or a recorded conversation, is saved complete on disk.
    void messageSaved(const SavedRecording &message);
    void conversationSaved(const SavedRecording &conversation);
    // A fax reception ended with a fax file in the fax directory.
    void faxReceived(const ReceivedFax &fax);
    // An incoming call ended (emitted on the main terminal only).
    void callEnded(const EndedCall &call);
    // The automatic lookup of an incoming call found the caller's record `row`, with pop-up
    // on ring set: the prospects window comes up showing it.
    void callerPoppedUp(qint64 row);

protected:
    bool event(QEvent *event) override;

private:
    friend class LineCall;

    // The next recording is written to `file` + WaveSpool::Suffix as it is made; empty: kept
    // in memory only.
    void spoolNextCapture(const QString &file, QChar option, bool conversation);
    SavedRecording savedRecording(const QString &file, QChar option) const;
    // The caller of the call in progress as the follow-up takes it: no number when none came
    // with this call, no company when none was found.
    CallerOfCall callerOfCall() const;
    // The incoming call in progress got as far as `reached` (it never goes back).
    void reach(EndedCall::Reached reached);
    // The end of the incoming call in progress, told once.
    void endIncomingCall();
    // The fax receiver has ended: a fax written to the fax directory is told.
    void faxReceptionEnded();

    // Device events.
    void onTapiStatus(bool first, bool last, quint32 device, quint32 message, quint32 param1,
                      quint32 param2, quint32 param3);
    void onTapiConnect();
    void onTapiFail();
    void onTapiDTMF(QChar digit, int errorCode);
    void onTapiCallerID(const QString &id, const QString &idName);
    void onTapiWaveNotify(int msg);

    void handle(int message, qint64 argument, qint64 argument2);
    void prepareDevice();
    void setCaptureFormat();
    void releaseDevice();

    // Line message handlers.
    void showStatusCode(int code);
    void armAnswer();
    void hangUp();
    void tapiStatusText(quint32 message, quint32 param1);
    void connected();
    void option(int digit);
    void checkPin();
    void invalidPin();
    void recordMessage();
    void saveMessage();
    void recordCall();
    void saveCall();
    void lookupCaller();

    // Call flow.
    void promptEnded();
    void fiveSecondsPassed();
    void transferToOption(int digit);
    void stopCallerTimers();
    // Sets music flag and phase, plays the prompt and reports its text (when not empty). A
    // prompt that cannot be played is shown in a message box and nothing is reported.
    void play(CallPhase phase, bool music, const QString &name, const QString &statusText,
              bool stopFirst = true);
    bool inOfficeHours();
    QString mailboxOf(QChar digit) const;

    // Reports a status text to every terminal.
    void report(const QString &text);
    void stopAllTimers();
    void startCallTimeout();
    void processPendingEvents();
    // Waits, handling events, until `done` holds; gives up when `valve` has held for 5 s of
    // clock time, so a device that never reports again cannot stall the line for ever.
    void waitWithValve(const std::function<bool()> &done, const std::function<bool()> &valve);

    const int m_lineNumber;
    std::unique_ptr<TelephonyDevice> m_device;
    LineContext m_context;
    TerminalSettings m_terminal;
    LineSettings m_line;
    std::optional<PagingList> m_pagingList;
    bool m_deviceConnected = false;

    QString m_promptDirectory;
    // Looked up at every play; the listing is kept while the directory does not change.
    mutable PromptDirectory m_promptFiles;
    QString m_recCallDirectory;

    // Call state.
    CallState m_call;
    // The incoming call in progress, from its first status event to its hang-up.
    std::optional<EndedCall> m_incoming;
    bool m_modemReady = false;
    bool m_waveIdle = true;

    QStringList m_statusList;

    OneShotTimer m_timer;           // 5 s without a key
    OneShotTimer m_timerCancelCall; // re-arm
    OneShotTimer m_timerSupportPin; // PIN entry
    OneShotTimer m_timerTimeout;    // call time-out
};
