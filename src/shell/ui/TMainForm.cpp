#include "shell/ui/TMainForm.h"

#include "widgets/WindowGeometry.h"
#include "widgets/WindowPlacement.h"

#include "common/Clock.h"
#include "common/UserPrompts.h"
#include "config/SettingsError.h"
#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "config/TerminalSettings.h"
#include "config/ui/TTapiDefaults.h"
#include "line/Dialling.h"
#include "line/LineController.h"
#include "line/TelephoneAddress.h"
#include "line/ui/DockSite.h"
#include "line/ui/StatusListView.h"
#include "line/ui/TCtForm.h"
#include "prospects/MissedCalls.h"
#include "prospects/TDMData.h"
#include "shell/Switchboard.h"
#include "shell/ui/HelpWindow.h"
#include "shell/ui/OfficeNetworkDialog.h"
#include "shell/ui/TAboutBox.h"
#include "sip/ui/SipAccountsDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <exception>

namespace {

// The topic offered by the help button of the terminal type question.
constexpr int TerminalTypeHelpTopic = 6;

} // namespace

TMainForm::TMainForm(Context context, QWidget *parent)
    : QMainWindow(parent)
    , m_context(std::move(context))
    , m_board(m_context.switchboard)
    , m_dockSite(new DockSite(QString(), this)) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(titleFor(0));
    buildMenu();
    if (MissedCalls *missed = m_context.missedCalls) {
        connect(missed, &MissedCalls::changed, this, &TMainForm::updateTitle);
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, missed, &MissedCalls::poll);
        poll->start(MissedCallsPollMs);
        updateTitle();
    }
    auto *networkPoll = new QTimer(this);
    connect(networkPoll, &QTimer::timeout, this, &TMainForm::updateNetworkStatus);
    networkPoll->start(NetworkStatusPollMs);
    connect(&m_board, &Switchboard::lineOpened, this, &TMainForm::makeLineWindow);
    connect(&m_board, &Switchboard::lineFrontRequested, this, &TMainForm::bringLineWindowToFront);
    // The lookup has moved the prospects table to the caller; the window, closed or behind,
    // comes up showing it.
    connect(&m_board, &Switchboard::callerPoppedUp, this, [this] {
        if (m_context.openers.prospects)
            m_context.openers.prospects();
    });
    m_dockSite->setObjectName(QStringLiteral("DockSite"));
    m_dockSite->setAccepts([](QWidget *w) { return qobject_cast<TCtForm *>(w) != nullptr; });
    setCentralWidget(m_dockSite);
    connect(m_dockSite, &DockSite::dropped, this,
            [this] { setClientHeight(DockedLineHeight * state().LineCount()); });
    connect(m_dockSite, &DockSite::takenOut, this, [this] { setClientHeight(EmptyClientHeight); });

    // The tables open while the main window is created; a table that fails leaves the rest of
    // the creation steps undone, as the program then runs without them.
    if (m_context.data) {
        try {
            m_context.data->openTables();
            m_tablesOpen = true;
        } catch (const std::exception &e) {
            m_context.prompts.error(QString::fromUtf8(e.what()));
            return;
        }
    }
    move(1, 1);
    setClientHeight(EmptyClientHeight);
}

QString TMainForm::titleFor(int missedCalls) {
    // Zero and negative counts give the bare name; 1 gives "1 missed call" and 3 gives "3 missed
    // calls".
    if (missedCalls <= 0)
        return QStringLiteral("Telvoran");
    return QStringLiteral("Telvoran - %1 missed call%2")
        .arg(missedCalls)
        .arg(missedCalls == 1 ? "" : "s");
}

void TMainForm::updateTitle() {
    int open = 0;
    try {
        if (m_context.missedCalls)
            open = m_context.missedCalls->openCount();
    } catch (const std::exception &) {
        // A database that cannot be read now leaves the title without a count; the next look
        // tries again.
    }
    setWindowTitle(titleFor(open));
}

TerminalState &TMainForm::state() {
    return m_board.state();
}

const TerminalState &TMainForm::state() const {
    return m_board.state();
}

TMainForm::~TMainForm() {
    // Each line window is taken out of whatever dock site holds it so that none is deleted
    // twice.
    for (TCtForm *window : std::as_const(m_lineWindows))
        window->setParent(nullptr);
    qDeleteAll(m_lineWindows);
    m_lineWindows.clear();
    // An accepted close has already closed the tables and cleared the flag, so this acts only when
    // the window is destroyed without one.
    if (m_tablesOpen && m_context.data)
        m_context.data->closeTables();
}

void TMainForm::buildMenu() {
    auto action = [this](QMenu *menu, const char *name, const QString &caption, auto slot) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto opener = [this](std::function<void()> TMainForm::Openers::*which) {
        return [this, which] {
            if (const auto &open = m_context.openers.*which)
                open();
        };
    };
    QMenu *comms = menuBar()->addMenu(tr("&Comms"));
    TerminalType1 =
        action(comms, "TerminalType1", tr("Terminal T&ype"), &TMainForm::TerminalType1Click);
    TelephonyCommsDefaults1 =
        action(comms, "TelephonyCommsDefaults1", tr("&Telephony Comms Defaults"),
               &TMainForm::TelephonyCommsDefaults1Click);
    SipAccounts1 =
        action(comms, "SipAccounts1", tr("&SIP Accounts"), &TMainForm::SipAccounts1Click);
    OfficeNetwork1 =
        action(comms, "OfficeNetwork1", tr("Office &Network"), &TMainForm::OfficeNetwork1Click);
    JoinOffice1 = action(comms, "JoinOffice1", tr("&Join Office…"), &TMainForm::JoinOffice1Click);
    AcceptIncommingCallTimes1 =
        action(comms, "AcceptIncommingCallTimes1", tr("&Accept Incomming Call Times"),
               opener(&Openers::officeHours));
    whatCallerHears = action(comms, "whatCallerHears", tr("What Does a Caller &Hear?"),
                             opener(&Openers::callerHears));
    EnableCommunicationsStatus1 =
        action(comms, "EnableCommunicationsStatus1", tr("&Enable Communications Status"),
               &TMainForm::EnableCommunicationsStatus1Click);
    QMenu *messages = menuBar()->addMenu(tr("&Messages"));
    MessagePath1 =
        action(messages, "MessagePath1", tr("Message &Path "), opener(&Openers::messagePaths));
    IncommingMessages1 = action(messages, "IncommingMessages1", tr("&Incomming Messages"),
                                opener(&Openers::incomingMessages));
    IncommingCallLog1 =
        action(messages, "IncommingCallLog1", tr("Incomming Call &Log"), opener(&Openers::callLog));
    OutgoingMessages1 = action(messages, "OutgoingMessages1", tr("&Outgoing Messages"),
                               opener(&Openers::outgoingMessages));
    Faxes1 = action(messages, "Faxes1", tr("&Faxes"), opener(&Openers::faxes));
    MissedCalls1 =
        action(messages, "MissedCalls1", tr("&Missed Calls"), opener(&Openers::missedCalls));
    messages->addSeparator();
    MailSettings1 =
        action(messages, "MailSettings1", tr("&E-mail Settings"), opener(&Openers::mailSettings));
    MailOutbox1 = action(messages, "MailOutbox1", tr("Mail Out&box"), opener(&Openers::mailOutbox));

    Database1 = menuBar()->addAction(tr("&Database"));
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->setShortcut(Qt::Key_F10);
    connect(Database1, &QAction::triggered, this, opener(&Openers::prospects));

    QMenu *window = menuBar()->addMenu(tr("&Window"));
    ShowStatusWindow1 = action(window, "ShowStatusWindow1", tr("&Show Status Window"),
                               &TMainForm::ShowStatusWindow1Click);
    CascadeWindows1 =
        action(window, "CascadeWindows1", tr("&Cascade Windows"), &TMainForm::CascadeWindows1Click);
    DockWindows1 =
        action(window, "DockWindows1", tr("&Dock Windows"), &TMainForm::DockWindows1Click);
    DockWindows1->setCheckable(true);
    DockWindows1->setChecked(true);

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    Contents1 = action(help, "Contents1", tr("&Contents"), &TMainForm::Contents1Click);
    Contents1->setShortcut(QKeySequence::HelpContents);
    SearchforHelpOn1 = action(help, "SearchforHelpOn1", tr("&Search for Help On..."),
                              &TMainForm::SearchforHelpOn1Click);
    HowtoUseHelp1 =
        action(help, "HowtoUseHelp1", tr("&How to Use Help"), &TMainForm::HowtoUseHelp1Click);
    About1 = action(help, "About1", tr("&About..."), &TMainForm::About1Click);

    Exit1 = menuBar()->addAction(tr("E&xit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
}

int TMainForm::designWidth() const {
    // Wide enough for the whole menu bar: at the designed width Help and Exit hid behind the
    // bar's extension button.
    return std::max(DesignWidth, menuBar()->sizeHint().width());
}

void TMainForm::setClientHeight(int height) {
    m_clientHeight = height;
    const int menu = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    setMinimumSize(0, 0);
    resize(designWidth(), menu + height);
}

HelpWindow &TMainForm::helpWindow() {
    // Made on first use and then kept. The help file's path is read from the state only at that
    // moment.
    if (!m_help) {
        m_help = new HelpWindow(this);
        m_help->setWindowFlag(Qt::Window);
        m_help->setHelpFile(state().helpFile());
        // Whole on the screen, whatever its designed size.
        WindowPlacement::centreOnScreen(*m_help, this);
    }
    return *m_help;
}

TCtForm *TMainForm::lineWindow(int line) const {
    if (line < 1 || line > m_lineWindows.size())
        return nullptr;
    return m_lineWindows.at(line - 1);
}

void TMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!m_firstShown) {
        // The window's frame, title bar included, goes to the top left corner, unless it is put
        // back where the user left it.
        if (!property(WindowGeometry::RestoredProperty).toBool())
            WindowPlacement::placeFrameWhenKnown(*this, QPoint(1, 1));
        FormShow();
    }
}

void TMainForm::FormShow() {
    if (m_firstShown)
        return;
    m_firstShown = true;
    // Without a role (the settings cannot be read) the start does not complete: no lines.
    if (!m_board.start())
        return;
    if (!state().IsMainTerminal()) {
        TelephonyCommsDefaults1->setEnabled(false);
        SipAccounts1->setEnabled(false);
        AcceptIncommingCallTimes1->setEnabled(false);
        MessagePath1->setEnabled(false);
        // Mail goes out from the main terminal, with its settings.
        MailSettings1->setEnabled(false);
        MailOutbox1->setEnabled(false);
        // The lines' settings are the main terminal's: a workstation has none to preview.
        whatCallerHears->setEnabled(false);
        OfficeNetwork1->setEnabled(false);
    } else {
        JoinOffice1->setEnabled(false);
    }
    DockWindows1->setChecked(state().dockWindows());
    m_board.awaitLineCount();
    // Windows that are docked at once never appear as windows of their own: a window manager
    // would give one the keyboard and, when it went, leave none of the program's windows
    // active, so that no window's shortcut (Ctrl+T) worked until a click.
    m_dockNewWindows = DockWindows1->isChecked();
    EnableCommunicationsStatus1Click();
    m_dockNewWindows = false;
    if (DockWindows1->isChecked() && state().LineCount() != 0)
        dockAllWindows();
    // The first line's window has the focus, so its keys (Ctrl+T) work before any click.
    if (!m_lineWindows.isEmpty())
        m_lineWindows.first()->ListBox1->setFocus();
}

void TMainForm::createLineWindow(int line) {
    // The window appears through lineOpened, before the line's creation steps run.
    LineController &controller = m_board.openLine(line);
    // Present by now, because makeLineWindow ran inside openLine. The lookup holds only if lines
    // are opened in ascending order, as each new window is appended to the list.
    TCtForm *window = lineWindow(line);
    window->setWindowTitle(controller.caption());
    window->show();
}

void TMainForm::makeLineWindow(int line) {
    // The line count, menu position and help are passed as functions, so the line window gets
    // current values each time it asks.
    LineWindowContext windowContext{.commands = m_board,
                                    .shared = state().shared(),
                                    .lineCount = [this] { return state().LineCount(); },
                                    .prompts = m_context.prompts,
                                    .settings = m_context.settings,
                                    .devices = &m_context.devices,
                                    .menuAnchor = [this] { return frameGeometry().topLeft(); },
                                    .showHelpTopic = [this](int topic) { showHelpTopic(topic); },
                                    .currentProspectTel = m_context.openers.currentProspectTel,
                                    .chooseDevice = {}};
    auto *window = new TCtForm(*m_board.line(line), windowContext, this);
    // Appended before docking; the position in the list is what ties a window to its line number.
    m_lineWindows.append(window);
    if (m_dockNewWindows) {
        // In the chain: line 1 in the main window, each further line in the one before.
        DockSite *site =
            line == 1 || !lineWindow(line - 1) ? m_dockSite : lineWindow(line - 1)->dockSite();
        site->dock(window);
    }
}

void TMainForm::EnableCommunicationsStatus1Click() {
    for (int k = 1; k <= state().LineCount(); ++k) {
        // Counted anew on each pass, since the pass before may have added a window. With two
        // windows and three lines, passes 1 and 2 show what is hidden and pass 3 creates the
        // third.
        const int held = int(m_lineWindows.size());
        if (held == state().LineCount()) {
            if (m_lineWindows.at(k - 1)->isHidden())
                m_lineWindows.at(k - 1)->show();
        } else if (held < state().LineCount()) {
            if (k > held)
                createLineWindow(k);
            else if (m_lineWindows.at(k - 1)->isHidden())
                m_lineWindows.at(k - 1)->show();
        } else {
            m_context.prompts.information(
                QStringLiteral("You have more Devices set, than lines available. You Should Exit "
                               "and Restart the Program NOW "));
        }
        if (m_context.openers.enableDialLine)
            m_context.openers.enableDialLine(k);
        // Lets each window appear before the next is made. Other events run here too, so the loop
        // keeps no count from an earlier pass.
        QCoreApplication::processEvents();
    }
}

void TMainForm::dockAllWindows() {
    const int n = int(m_lineWindows.size());
    // Builds the chain first and docks it into the main window last. With three lines, 2 goes into
    // 1, then 3 into 2, then 1 into the main site. A single line skips the loop.
    for (int k = 1; k < n; ++k) {
        TCtForm *host = m_lineWindows.at(k - 1);
        TCtForm *guest = m_lineWindows.at(k);
        host->show();
        guest->show();
        host->dockSite()->dock(guest);
    }
    if (n > 0)
        m_dockSite->dock(m_lineWindows.first());
}

void TMainForm::floatAllWindows() {
    QList<QRect> rects;
    QRect rect(pos().x(), pos().y(), DesignWidth, DockedLineHeight);
    for (qsizetype k = 0; k < m_lineWindows.size(); ++k) {
        rect.adjust(40, 40, 40, 50);
        rects.append(rect);
    }
    // A host resizes when a window leaves its dock site; taking the chain apart from its end
    // and then placing every window leaves each one in its own rectangle.
    for (qsizetype k = m_lineWindows.size() - 1; k >= 0; --k)
        DockSite::floatWindow(m_lineWindows.at(k), this, rects.at(k));
    for (qsizetype k = 0; k < m_lineWindows.size(); ++k) {
        m_lineWindows.at(k)->setGeometry(rects.at(k));
        m_lineWindows.at(k)->show();
    }
}

bool TMainForm::anyLineDockedHere() const {
    for (TCtForm *window : m_lineWindows)
        if (m_dockSite->holds(window))
            return true;
    return false;
}

void TMainForm::CascadeWindows1Click() {
    // A docked window is positioned by its host, so moving it would not cascade it.
    if (anyLineDockedHere()) {
        m_context.prompts.information(QStringLiteral("Can not cascade Docked windows"));
        return;
    }
    move(0, 0);
    for (int k = 1; k <= m_lineWindows.size(); ++k) {
        TCtForm *window = m_lineWindows.at(k - 1);
        window->move(20 * k, 20 * k);
        window->show();
        QCoreApplication::processEvents();
    }
}

void TMainForm::DockWindows1Click() {
    // The action has already flipped its check mark.
    const bool dock = DockWindows1->isChecked();
    // A setting that cannot be written is reported, but the windows are still rearranged for this
    // session.
    try {
        TerminalSettings::writeDockWindows(m_context.settings, dock);
    } catch (const SettingsError &e) {
        m_context.prompts.error(e.text());
    }
    if (dock)
        dockAllWindows();
    else
        floatAllWindows();
    QCoreApplication::processEvents();
}

void TMainForm::ShowStatusWindow1Click() {
    // Brings back hidden windows only; creating missing ones is left to the Enable Communications
    // Status command.
    for (TCtForm *window : std::as_const(m_lineWindows))
        if (window->isHidden())
            window->show();
}

void TMainForm::TerminalType1Click() {
    const bool main = state().IsMainTerminal();
    const QString question =
        main ? QStringLiteral("This Terminal currently is set as the Terminal to which the "
                              "Communications Device is attached. Do you wish to change the "
                              "function of this Terminal to a Workstation which does not have "
                              "the Communications Device attached?")
             : QStringLiteral("This Terminal is set as a Workstation to which the Communications "
                              "Device is Not attached. Do you wish to change the function of this "
                              "Terminal to the Terminal to which the Communications Device is "
                              "attached?");
    // Any answer other than Yes leaves the role as it is.
    if (m_context.prompts.askYesNoWithHelp(
            question, [this] { showHelpTopic(TerminalTypeHelpTopic); }) != UserPrompts::Answer::Yes)
        return;
    try {
        // Stores the opposite role. The running state keeps the old one, hence the request to
        // restart; if the write fails, the return below skips that request.
        TerminalSettings::writeServer(m_context.settings, !main);
    } catch (const SettingsError &e) {
        m_context.prompts.error(e.text());
        return;
    }
    m_context.prompts.information(
        QStringLiteral("Restart the Program, for changes to take effect"));
}

void TMainForm::TelephonyCommsDefaults1Click() {
    // The menu command is disabled on a workstation, but the method is public and can be called
    // without it. The check is also what lets the context below state the role as true.
    if (!state().IsMainTerminal())
        return;
    TTapiDefaults::Context context{.settings = m_context.settings,
                                   .prompts = m_context.prompts,
                                   .isMainTerminal = true,
                                   .lineCount = state().LineCount(),
                                   .lineCountChanged = [this](int n) { setLineCount(n); },
                                   .showHelpTopic = [this](int topic) { showHelpTopic(topic); }};
    TTapiDefaults dialog(context, this);
    dialog.setMode(QString::fromLatin1(TapiDefaultsValues::AllLinesText));
    dialog.exec();
}

void TMainForm::SipAccounts1Click() {
    // Only the main terminal has lines on devices.
    if (!state().IsMainTerminal())
        return;
    SipAccountsDialog dialog(m_context.settings, m_context.prompts, this);
    dialog.exec();
}

void TMainForm::OfficeNetwork1Click() {
    if (!state().IsMainTerminal())
        return;
    OfficeNetworkDialog dialog(m_context.settings, m_context.prompts, m_board.workstationsHeard(),
                               this);
    dialog.exec();
}

void TMainForm::JoinOffice1Click() {
    if (state().IsMainTerminal())
        return;
    JoinOfficeDialog dialog(m_context.settings, m_context.prompts, this);
    dialog.exec();
}

void TMainForm::updateNetworkStatus() {
    const QString text = m_board.networkStatusText();
    if (text.isEmpty()) {
        if (QStatusBar *bar = findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly))
            bar->hide();
        return;
    }
    statusBar()->showMessage(text);
    statusBar()->show();
}

void TMainForm::Contents1Click() {
    // helpWindow() creates the window if needed, so m_help can be used on the next lines. The
    // raise matters when there are no contents to show: that path in the help window shows it
    // without raising it.
    helpWindow().showContents();
    m_help->show();
    m_help->raise();
}

void TMainForm::SearchforHelpOn1Click() {
    // An empty keyword opens the search tab with a blank field and no outcome message.
    helpWindow().showSearch(QString());
    m_help->show();
    m_help->raise();
}

void TMainForm::HowtoUseHelp1Click() {
    helpWindow().showHowToUseHelp();
    m_help->show();
    m_help->raise();
}

void TMainForm::showHelpTopic(int number) {
    // The result is not needed, because the help window itself explains a topic that does not
    // exist.
    helpWindow().showTopic(number);
    m_help->show();
    m_help->raise();
}

void TMainForm::About1Click() {
    TAboutBox about(this);
    about.exec();
}

void TMainForm::activate() {
    // Done only when minimised, since showNormal would also undo a maximised window.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TMainForm::dialHandedNumber(const QString &address) {
    activate();
    // What comes over the single-instance socket is read as any outside text.
    const auto number = TelephoneAddress::number(address);
    if (!number) {
        m_context.prompts.error(Dialling::RefusedText);
        return;
    }
    if (m_context.openers.showCaller)
        m_context.openers.showCaller(*number);
    TCtForm *line = lineWindow(1);
    for (TCtForm *window : std::as_const(m_lineWindows))
        if (window->isActiveWindow() && window->isVisible())
            line = window;
    if (!line) {
        m_context.prompts.error(
            QStringLiteral("No line to dial %1 on: Comms > Enable Communications Status")
                .arg(*number));
        return;
    }
    line->dialNumber(*number);
}

// --- Closing.

QString TMainForm::hangUpQuestion(const QList<int> &busyLines) {
    if (busyLines.isEmpty())
        return {};
    if (busyLines.size() == 1)
        return tr("Line %1 has a call. Hang up and quit?").arg(busyLines.first());
    QStringList numbers;
    for (const int line : busyLines)
        numbers.append(QString::number(line));
    const QString last = numbers.takeLast();
    return tr("Lines %1 and %2 have calls. Hang up and quit?").arg(numbers.join(u", "), last);
}

void TMainForm::closeEvent(QCloseEvent *event) {
    // The program is ending already: a further close writes nothing again.
    if (m_closedForGood) {
        event->accept();
        return;
    }
    // A call is never cut off unasked: the operator says whether to hang up and quit.
    if (m_firstShown && state().IsMainTerminal()) {
        if (const QString question = hangUpQuestion(m_board.busyLines()); !question.isEmpty()) {
            if (m_context.prompts.askYesNo(question) != UserPrompts::Answer::Yes) {
                event->ignore();
                return;
            }
            m_board.hangUpAll(HangUpWaitMs);
        }
    }
    if (m_context.openers.releaseBookmark) {
        try {
            m_context.openers.releaseBookmark();
        } catch (const std::exception &) {
        }
    }
    // The busy-line check comes before the tables close, so that a refused close leaves a
    // program whose tables still work.
    if (m_firstShown && !m_board.mayClose()) {
        event->ignore();
        return;
    }
    if (m_tablesOpen && m_context.data) {
        try {
            m_context.data->closeTables();
        } catch (const std::exception &) {
        }
        m_tablesOpen = false;
    }
    if (m_context.openers.callLogFile)
        state().setCallLogFile(m_context.openers.callLogFile());
    const QString error = m_board.close();
    if (!error.isEmpty())
        m_context.prompts.error(error);
    m_closedForGood = true;
    event->accept();
    emit closedForGood();
}

// --- Terminal messages.

void TMainForm::receive(const QString &text) {
    // Nothing is interpreted here: the switchboard handles the text and signals back when a line
    // window has to be opened or brought forward.
    m_board.receive(text);
}

QMessageBox *TMainForm::networkErrorBox() const {
    // Null while no such message is open.
    return m_networkError.data();
}

void TMainForm::networkError() {
    // One box at a time: while it is open, further errors only raise its count. Four damaged
    // datagrams in a row give one box that reports 3 further ones.
    if (m_networkError) {
        ++m_furtherDamaged;
        m_networkError->setInformativeText(
            QStringLiteral("%1 further damaged datagrams since this message opened.")
                .arg(m_furtherDamaged));
        return;
    }
    m_furtherDamaged = 0;
    auto *box = new QMessageBox(QMessageBox::Information, titleFor(0),
                                QStringLiteral("Network Error!"), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("NetworkError"));
    // The box deletes itself when closed, which empties the tracking pointer; the next error then
    // opens a new box and counts from zero.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal, so the line windows stay usable while the message is open.
    box->setModal(false);
    box->show();
    m_networkError = box;
}

void TMainForm::bringLineWindowToFront(int line) {
    // The main window comes up first so that a floating line window, raised after it, ends on top
    // with the focus.
    activate();
    TCtForm *window = lineWindow(line);
    // A floating line window is a window of its own and can be raised directly. A docked one
    // cannot, so the top-level window that holds it is raised, which may be another line's window
    // instead of this one.
    if (window->isWindow()) {
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
    } else {
        window->show();
        window->window()->raise();
        window->window()->activateWindow();
    }
}
