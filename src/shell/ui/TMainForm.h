#pragma once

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
class MissedCalls;
class QAction;
class QMessageBox;
class SettingsStore;
class Switchboard;
class TCtForm;
class TDMData;
class UserPrompts;

// "Telvoran": the main menu and the dock site of the line windows, a view of the switchboard.
// At its first show it starts the switchboard's lines and makes one line window for each; it
// docks, floats or cascades them and opens the dialogs and browsers.
class TMainForm final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainForm)
public:
    static constexpr int DesignWidth = 310;
    // The designed width, or the menu bar's when that is wider.
    int designWidth() const;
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
        std::function<void()> missedCalls;      // "&Missed Calls"
        std::function<void()> mailSettings;     // "&E-mail Settings"
        std::function<void()> mailOutbox;       // "Mail Out&box"
        std::function<void()> prospects;        // "&Database"
        std::function<void()> callerHears;      // "What Does a Caller &Hear?"
        // The prospects window's "Dial Line &k" command for line k.
        std::function<void(int)> enableDialLine;
        std::function<QString()> currentProspectTel;
        // Shows the record with this telephone number in the prospects window, when there is one.
        std::function<void(const QString &)> showCaller;
        std::function<void()> releaseBookmark;
        // The prospects window's call log file as it is now (the general defaults dialog may
        // have moved it since the start).
        std::function<QString()> callLogFile;
    };

    struct Context {
        Clock &clock;
        UserPrompts &prompts;
        const SettingsStore &settings;
        const DeviceRegistry &devices;
        // The terminal's lines and its terminal messages.
        Switchboard &switchboard;
        QString baseDirectory;
        TDMData *data = nullptr;
        Openers openers;
        // The office's missed calls, counted in the title; null without a database.
        MissedCalls *missedCalls = nullptr;
    };

    explicit TMainForm(Context context, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Commands whose windows are made after the main window fill their openers here.
    Openers &openers() { return m_context.openers; }
    // The data module, or null when it could not be made.
    TDMData *data() const { return m_context.data; }

    TerminalState &state();
    const TerminalState &state() const;
    // Line k is entry k - 1.
    const QList<TCtForm *> &lineWindows() const { return m_lineWindows; }
    TCtForm *lineWindow(int line) const;
    DockSite *dockSite() const { return m_dockSite; }
    int clientHeight() const { return m_clientHeight; }
    HelpWindow &helpWindow();

    // First show: role, lines, the workstation's wait for the line count, the line windows.
    void FormShow();
    bool firstShown() const { return m_firstShown; }
    // What Exit asks when lines have calls: "Line 1 has a call. Hang up and quit?"; empty
    // when no line has one.
    static QString hangUpQuestion(const QList<int> &busyLines);
    // How long Exit waits for the calls it hung up to clear.
    static constexpr qint64 HangUpWaitMs = 5000;

    // Menu commands.
    void TerminalType1Click();
    void TelephonyCommsDefaults1Click();
    void SipAccounts1Click();
    void OfficeNetwork1Click();
    void JoinOffice1Click();
    // A workstation's word on its main terminal ("Main terminal not heard since 10:42") in the
    // status bar, which shows only while there is something to say.
    void updateNetworkStatus();
    static constexpr int NetworkStatusPollMs = 1000;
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
    void setLineCount(int count) { state().setLineCount(count); }

    // Terminal network events.
    void receive(const QString &text);
    // A damaged datagram: "Network Error!" in a box that does not wait for the user, so the
    // terminal goes on handling its messages. One box at a time; while it is open it counts
    // the further damaged datagrams.
    void networkError();
    QMessageBox *networkErrorBox() const;
    // Another start of the program asked this one to come to the front.
    void activate();
    // A number a tel:, sip: or callto: link handed over (on this start's command line or from
    // a later start): the desk comes to the front, the caller's record is shown, and the dial
    // request of the line whose window is active (else line 1) proposes the number.
    void dialHandedNumber(const QString &address);

    // The menu.
    QAction *TerminalType1;
    QAction *TelephonyCommsDefaults1;
    QAction *SipAccounts1;
    QAction *OfficeNetwork1;
    QAction *JoinOffice1;
    QAction *AcceptIncommingCallTimes1;
    QAction *whatCallerHears;
    QAction *EnableCommunicationsStatus1;
    QAction *MessagePath1;
    QAction *IncommingMessages1;
    QAction *IncommingCallLog1;
    QAction *OutgoingMessages1;
    QAction *Faxes1;
    QAction *MissedCalls1;
    QAction *MailSettings1;
    QAction *MailOutbox1;
    QAction *Database1;
    QAction *ShowStatusWindow1;
    QAction *CascadeWindows1;
    QAction *DockWindows1;
    QAction *Contents1;
    QAction *SearchforHelpOn1;
    QAction *HowtoUseHelp1;
    QAction *About1;
    QAction *Exit1;

    // "Telvoran", and how many missed calls are open when there are any.
    static QString titleFor(int missedCalls);
    void updateTitle();
    // How often the title looks for calls that other desks have added or cleared.
    static constexpr int MissedCallsPollMs = 3000;

    // Restores the main window and the line's window and makes it the foreground window.
    void bringLineWindowToFront(int line);

signals:
    // The close went ahead: the program ends, whatever other windows are open.
    void closedForGood();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    void createLineWindow(int line);
    void makeLineWindow(int line);
    void setClientHeight(int height);
    bool anyLineDockedHere() const;

    Context m_context;
    Switchboard &m_board;
    QList<TCtForm *> m_lineWindows;
    DockSite *m_dockSite;
    QPointer<HelpWindow> m_help;
    QPointer<QMessageBox> m_networkError;
    int m_furtherDamaged = 0;
    int m_clientHeight = EmptyClientHeight;
    bool m_firstShown = false;
    bool m_dockNewWindows = false;
    bool m_closedForGood = false;
    bool m_tablesOpen = false;
};
