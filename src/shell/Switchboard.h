#pragma once

#include "line/CallRecords.h"
#include "line/LineCommands.h"
#include "line/LineOutput.h"
#include "line/PinGuard.h"
#include "shell/TerminalMessageHandler.h"
#include "shell/TerminalState.h"

#include "common/Clock.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <memory>
#include <vector>

class DeviceRegistry;
class LineController;
class OfficeCalendar;
class ProspectsAccess;
class SettingsStore;
class TerminalMessageRouter;
class UserPrompts;

// The terminal's lines without any window: it holds the terminal's role and state, owns one
// line controller (with its device) per line, is the lines' output to the terminal network and
// the handler of every terminal message that reaches this terminal, and gives the operator's
// line commands to the office. Windows are views of it; the attendant runs it alone.
class Switchboard final : public QObject,
                          public TerminalMessageHandler,
                          public LineOutput,
                          public LineCommands {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Switchboard)
public:
    struct Context {
        Clock &clock;
        UserPrompts &prompts;
        const SettingsStore &settings;
        const DeviceRegistry &devices;
        // Where this terminal's messages go; every message comes back through receive().
        TerminalMessageSender &sender;
        QString baseDirectory;
        OfficeCalendar *officeCalendar = nullptr;
        ProspectsAccess *prospects = nullptr;
        // The main terminal's heartbeat; a workstation says it is there ten times as seldom.
        // 0: neither.
        qint64 heartbeatMs = DefaultHeartbeatMs;
        // How this terminal is named to the main terminal; empty: the machine's host name.
        QString terminalName = {};
    };
    static constexpr qint64 DefaultHeartbeatMs = 3000;

    explicit Switchboard(Context context, QObject *parent = nullptr);
    ~Switchboard() override;

    TerminalState &state() { return m_state; }
    const TerminalState &state() const { return m_state; }
    bool started() const { return m_router != nullptr; }

    // The start's first steps: role, line count and the other terminal values from the
    // settings store, then the terminal-message route. A workstation asks the main terminal
    // for its number of lines. False (the error shown) when the settings cannot be read: the
    // terminal then has no role and no lines.
    bool start();
    // A workstation's wait for the main terminal's line count, handling messages meanwhile;
    // it ends on the reply or after 6 seconds ("ERROR! No Reply fom main Terminal").
    void awaitLineCount();
    // Creates line `line` (the next one): its device, its controller, and its creation steps,
    // which may wait; lineOpened is emitted before they run, so a view can show what they
    // report. A workstation then asks the main terminal for the line's last status.
    LineController &openLine(int line);
    // Opens every line up to LineCount that is not open yet.
    void openLines();
    // The main terminal's recordings and faxes that an interruption left unfinished, repaired
    // and kept: each recording is told, counted in RecMsgNo and reported as a saved message or
    // conversation with the note "recovered after an interruption"; each fax is told with its
    // status ("incomplete: interrupted after page N") and reported as received. Call once,
    // after whatever follows saved messages and faxes is connected. Returns how many were kept.
    int recoverAfterInterruption();

    int openLineCount() const { return int(m_lines.size()); }
    // Line k (1 to openLineCount()); null for any other number.
    LineController *line(int k) const;

    // A terminal message from the network.
    void receive(const QString &text);

    // Workstation: when a message of the main terminal last arrived (null: never since the
    // start), and what its status bar says about it: empty while the main terminal is heard,
    // "Main terminal not heard since 10:42" once three heartbeats are missing.
    QDateTime mainTerminalLastHeard() const { return m_mainLastHeard; }
    QString networkStatusText() const;
    // Main terminal: the workstations that said they are there, with when they last did.
    const QMap<QString, QDateTime> &workstationsHeard() const { return m_workstations; }

    // The main terminal's checks at close: RecMsgNo is stored, and a line that has a call
    // holds the close (the call is dropped and the line will not answer again). True when the
    // close may go ahead.
    bool mayClose();
    // Lines whose device has a call.
    int linesInCall() const;
    // Every open line reads its settings again (LineController::reloadSettings); calls go on.
    // The number of lines that took new values.
    int reloadSettings();
    // The numbers of the lines whose device has a call, in order.
    QList<int> busyLines() const;
    // Ends every call as the operator's Hang Up does, each line no longer answering (in
    // memory only; the stored setting stays), and waits for the calls to clear, `waitMs` at
    // most in all.
    void hangUpAll(qint64 waitMs);
    // The close goes ahead: lines show no more status and the call log's closing line is
    // written. Gives the error text when that line cannot be written.
    QString close();

    // TerminalMessageHandler.
    bool hasLineWindow(int line) const override { return this->line(line) != nullptr; }
    int LineCount() const override { return m_state.LineCount(); }
    void lineCountReceived(int count) override { m_state.receiveLineCount(count); }
    void RequestAutoAnswer(int line) override;
    void HangUpByOperator(int line) override;
    void dialNumber(int line, const QString &number) override;
    void PickUpCall(int line) override;
    void StartHoldMusic(int line) override;
    void TransferToOption2(int line) override;
    void TransferToOption9(int line) override;
    void StartCallRecording(int line) override;
    void StopCallRecording(int line) override;
    void ShowStatusText(int line, const QString &text) override;
    std::optional<QString> lastStatusText(int line) const override;
    bool AwaitingStatus(int line) const override;
    void acceptStatusReply(int line, const QString &text) override;
    void clearStatusList(int line) override;
    bool BringWindowToFront() const override { return m_state.BringWindowToFront(); }
    void bringLineWindowToFront(int line) override { emit lineFrontRequested(line); }
    void mainTerminalHeard() override;
    void heartbeatArrived(const QString &digests) override;
    void workstationHeard(const QString &name) override;

    // LineOutput: a line's status texts and new-call notices go to every terminal.
    void lineStatus(int lineNumber, const QString &text) override;
    void newCallNotice(int lineNumber, const QString &direction) override;

    // LineCommands: sent to the office, performed by the main terminal.
    void hangUp(int line) override;
    void armAnswer(int line) override;
    void pickUp(int line) override;
    void holdMusic(int line) override;
    void transferToOption2(int line) override;
    void transferToOption9(int line) override;
    void recordCall(int line) override;
    void stopRecording(int line) override;
    void dial(int line, const QString &number) override;

signals:
    // Line `line` exists; its creation steps run next.
    void lineOpened(int line);
    // An incoming call on a line, with pop-up on ring set: its window comes to the front.
    void lineFrontRequested(int line);
    // What the main terminal's calls leave behind, from every line (see CallRecords.h).
    void messageSaved(const SavedRecording &message);
    void conversationSaved(const SavedRecording &conversation);
    void faxReceived(const ReceivedFax &fax);
    void callEnded(const EndedCall &call);
    // A known caller rang with pop-up on ring set: the prospects window shows record `row`.
    void callerPoppedUp(qint64 row);

private:
    void send(const QString &text);
    void beat();
    void sayPresence();

    Clock::TimerId m_beatTimer = 0;
    QDateTime m_startedAt;
    QDateTime m_mainLastHeard;
    QMap<QString, QDateTime> m_workstations;
    // A workstation's line asked again after a heartbeat showed it stale: the reply replaces
    // the whole list, which missed whatever came while the network was cut.
    std::vector<bool> m_resyncing;
    // Main terminal: the last status each line sent since its last new call.
    std::vector<std::optional<QString>> m_lastSent;
    Context m_context;
    TerminalState m_state;
    PinGuard m_pinGuard;
    std::unique_ptr<TerminalMessageRouter> m_router;
    std::vector<std::unique_ptr<LineController>> m_lines;
    // A workstation's line waits for the main terminal's last status of it.
    std::vector<bool> m_awaitingStatus;
};
