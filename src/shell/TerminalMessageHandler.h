#pragma once

#include <QString>
#include <optional>

// What the terminal messages do on this terminal: implemented by the main window over its
// list of line windows. Line numbers are 1 to 10; the router asks hasLineWindow() before it
// calls anything with a line, so an implementation may assume the window exists.
// An exception thrown here drops the message being dispatched and nothing else.
class TerminalMessageHandler {
public:
    virtual ~TerminalMessageHandler() = default;

    virtual bool hasLineWindow(int line) const = 0;

    // Main terminal: the number of lines it answers a line count request with.
    virtual int LineCount() const = 0;
    // Workstation: takes the main terminal's number of lines and sets the line-count-received
    // flag that ends the start-up wait.
    virtual void lineCountReceived(int count) = 0;

    // Main terminal: the line commands, performed by that line's controller.
    virtual void RequestAutoAnswer(int line) = 0;
    virtual void HangUpByOperator(int line) = 0;
    virtual void dialNumber(int line, const QString &number) = 0;
    virtual void PickUpCall(int line) = 0;
    virtual void StartHoldMusic(int line) = 0;
    virtual void TransferToOption2(int line) = 0;
    virtual void TransferToOption9(int line) = 0;
    virtual void StartCallRecording(int line) = 0;
    virtual void StopCallRecording(int line) = 0;

    // Every terminal: shows a line's status text (and starts the caller lookup for
    // "Incomming Call " texts).
    virtual void ShowStatusText(int line, const QString &text) = 0;

    // Main terminal: the last entry of the line's status list, nothing when it is empty.
    virtual std::optional<QString> lastStatusText(int line) const = 0;

    // Workstation: whether the line's window still waits for its first status reply, and
    // taking that reply (append to the status list, select it, clear AwaitingStatus).
    virtual bool AwaitingStatus(int line) const = 0;
    virtual void acceptStatusReply(int line, const QString &text) = 0;

    // Every terminal, on a new call: clear the line's status list; for an incoming call with
    // BringWindowToFront set, restore the main window and the line's window and make the
    // line's window the foreground window.
    virtual void clearStatusList(int line) = 0;
    virtual bool BringWindowToFront() const = 0;
    virtual void bringLineWindowToFront(int line) = 0;

    // Workstation: a message only the main terminal sends arrived; and the main terminal's
    // heartbeat, whose line digests it compares with its own lists.
    virtual void mainTerminalHeard() {}
    virtual void heartbeatArrived(const QString &digests) { Q_UNUSED(digests); }
    // Main terminal: a workstation says it is there.
    virtual void workstationHeard(const QString &name) { Q_UNUSED(name); }
};

// Where the router sends its answers (line count and status replies): the terminal network.
class TerminalMessageSender {
public:
    virtual ~TerminalMessageSender() = default;
    virtual bool sendTerminalMessage(const QString &text) = 0;
};
