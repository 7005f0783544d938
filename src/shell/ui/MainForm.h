#pragma once

#include "line/LineOutput.h"
#include "shell/TerminalMessageHandler.h"
#include "shell/TerminalState.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class Clock;
class DeviceRegistry;
class DockSite;
class HelpWindow;
class OfficeCalendar;
class ProspectsAccess;
class QAction;
class SettingsStore;
class TCtForm;
class TDMData;
class TerminalMessageRouter;
class UserPrompts;

// "Telvoran": the main menu and the dock site of the line windows. It knows the terminal's role,
// creates one line window per line and docks, floats or cascades them, opens the dialogs and
// browsers, and handles the terminal messages that reach this terminal.
class TMainForm final : public QMainWindow, public TerminalMessageHandler, public LineOutput {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainForm)
public:
    static constexpr int DesignWidth = 310;
    static constexpr int DockedLineHeight = 98;
    static constexpr int EmptyClientHeight = 10;

    // Windows of other parts of the program, opened by menu commands; a command whose opener is
    // empty stays in the menu and does nothing yet.
    struct Openers {
        std::function<void()> officeHours;      // "&Accept Incomming Call Times"
        std::function<void()> messagePaths;     // "Message &Path "
        std::function<void()> incomingMessages; // "&Incomming Messages"
        std::function<void()> callLog;          // "Incomming Call &Log"
        std::function<void()> outgoingMessages; // "&Outgoing Messages"
        std::function<void()> faxes;            // "&Faxes"
        std::function<void()> prospects;        // "&Database"
        // The prospects window's "Dial Line &k" command for line k.
        std::function<void(int)> enableDialLine;
        std::function<QString()> currentProspectTel;
        std::function<void()> releaseBookmark;
    };

    struct Context {
        Clock &clock;
        UserPrompts &prompts;
        const SettingsStore &settings;
        const DeviceRegistry &devices;
        // Where this terminal's messages go; every message comes back through receive().
        TerminalMessageSender &sender;
        QString baseDirectory;
        TDMData *data = nullptr;
        OfficeCalendar *officeCalendar = nullptr;
        ProspectsAccess *prospects = nullptr;
        Openers openers;
    };

    explicit TMainForm(Context context, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Commands whose windows are made after the main window fill their openers here.
    Openers &openers() { return m_context.openers; }

    TerminalState &state() { return m_state; }
    const TerminalState &state() const { return m_state; }
    // Line k is entry k - 1.
    const QList<TCtForm *> &lineWindows() const { return m_lineWindows; }
    TCtForm *lineWindow(int line) const;
    DockSite *dockSite() const { return m_dockSite; }
    int clientHeight() const { return m_clientHeight; }
    HelpWindow &helpWindow();

    // First show: role, lines, the workstation's wait for the line count, the line windows.
    void FormShow();
    bool firstShown() const { return m_firstShown; }

    // Menu commands.
    void TerminalType1Click();
    void TelephonyCommsDefaults1Click();
    void EnableCommunicationsStatus1Click();
    void ShowStatusWindow1Click();
    void CascadeWindows1Click();
    void DockWindows1Click();
    void Contents1Click();
    void SearchforHelpOn1Click();
    void HowtoUseHelp1Click();
    void About1Click();
    void showHelpTopic(int number);

    void dockAllWindows();
    void floatAllWindows();

    // Given the newly stored number of lines by the telephony defaults dialog.
    void setLineCount(int count) { m_state.setLineCount(count); }

    // Terminal network events.
    void receive(const QString &text);
    void networkError();
    // Another start of the program asked this one to come to the front.
    void activate();

    // The menu.
    QAction *TerminalType1;
    QAction *TelephonyCommsDefaults1;
    QAction *AcceptIncommingCallTimes1;
    QAction *EnableCommunicationsStatus1;
    QAction *MessagePath1;
    QAction *IncommingMessages1;
    QAction *IncommingCallLog1;
    QAction *OutgoingMessages1;
    QAction *Faxes1;
    QAction *Database1;
    QAction *ShowStatusWindow1;
    QAction *CascadeWindows1;
    QAction *DockWindows1;
    QAction *Contents1;
    QAction *SearchforHelpOn1;
    QAction *HowtoUseHelp1;
    QAction *About1;
    QAction *Exit1;

    // TerminalMessageHandler.
    bool hasLineWindow(int line) const override;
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
    void bringLineWindowToFront(int line) override;

    // LineOutput: a line's status texts and new-call notices go to every terminal.
    void lineStatus(int lineNumber, const QString &text) override;
    void newCallNotice(int lineNumber, const QString &direction) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    void createLineWindow(int line);
    void setClientHeight(int height);
    bool anyLineDockedHere() const;
    // The main terminal's busy-line check at close: false (and the call cancelled) when a line
    // has a call.
    bool linesAllowClose();
    void send(const QString &text);

    Context m_context;
    TerminalState m_state;
    std::unique_ptr<TerminalMessageRouter> m_router;
    QList<TCtForm *> m_lineWindows;
    DockSite *m_dockSite;
    QPointer<HelpWindow> m_help;
    int m_clientHeight = EmptyClientHeight;
    bool m_firstShown = false;
    bool m_tablesOpen = false;
};
