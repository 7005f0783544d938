/*
 * Creates the message, fax and call dialogs on the stack and runs each modally, so a dialog and
 * its connections last exactly as long as its command. install() stores the menu commands in the
 * main window as closures, while playMessage() and showFax() open a browser directly on one file.
 * The browsers of incoming messages and faxes also pass renames and deletes on to the contact
 * history when there is one.
 */
#include "shell/ui/DeskOpeners.h"

#include "widgets/WindowPlacement.h"

#include "browsers/ui/TFaxesIn.h"
#include "browsers/ui/TIncommingCallLog.h"
#include "browsers/ui/TMessageIn.h"
#include "browsers/ui/TMissedCalls.h"
#include "config/ui/TMessageOut.h"
#include "config/ui/TPathForm.h"
#include "prospects/CallHistory.h"
#include "shell/ui/TMainForm.h"

#include <QFileInfo>

DeskOpeners::DeskOpeners(TMainForm &mainForm, const SettingsStore &settings, UserPrompts &prompts,
                         WavePlayer &player)
    : m_mainForm(mainForm)
    , m_settings(settings)
    , m_prompts(prompts)
    , m_player(player) {}

namespace {
// Shows a dialog modally, centred on the screen rather than over the small main window and its
// lines, with its help button wired to the main window's help.
template <typename Dialog> void runDialog(TMainForm &mainForm, Dialog &dialog) {
    // Connected before exec(), which returns only when the dialog has closed.
    QObject::connect(&dialog, &Dialog::helpRequested, &mainForm, &TMainForm::showHelpTopic);
    WindowPlacement::centreOnScreen(dialog, &mainForm);
    dialog.exec();
}
} // namespace

// May come before or after install(): the openers read these pointers when a command runs, not
// when they are stored. The objects are not owned and have to stay alive while a command can use
// them.
void DeskOpeners::setFollowUp(CallHistory *history, MissedCalls *missed, LineCommands *lines) {
    m_history = history;
    m_missed = missed;
    m_lines = lines;
}

template <typename Browser> void DeskOpeners::followFiles(Browser &browser) {
    // Tested once, when the browser is opened: without a history nothing is connected and files
    // are changed with no follow-up.
    if (!m_history)
        return;
    // A history that cannot be changed now is told; the file's own change stands.
    QObject::connect(&browser, &Browser::fileRenamed, &m_mainForm,
                     [this](const QString &from, const QString &to) {
                         // Caught here because an exception must not travel through Qt's signal
                         // delivery.
                         try {
                             m_history->fileRenamed(from, to);
                         } catch (const std::exception &e) {
                             m_prompts.error(QString::fromUtf8(e.what()));
                         }
                     });
    QObject::connect(&browser, &Browser::fileDeleted, &m_mainForm, [this](const QString &file) {
        try {
            m_history->fileDeleted(file);
        } catch (const std::exception &e) {
            m_prompts.error(QString::fromUtf8(e.what()));
        }
    });
}

// The order matters: the follow-up is connected before the user can change a file, the directory
// is set before the file is selected in it, and playing starts before runDialog(), which blocks
// until the dialog closes.
void DeskOpeners::playMessage(const QString &file) {
    TerminalState &state = m_mainForm.state();
    TMessageIn dialog(m_settings, state.baseDirectory(), state.IsMainTerminal(),
                      state.shared().messageCounter(), m_prompts, m_player, &m_mainForm);
    followFiles(dialog.messages());
    // The browser is pointed at the file's own folder, so a file /a/in/m1.wav opens /a/in,
    // whatever directory the settings name.
    dialog.messages().setDirectory(QFileInfo(file).absolutePath());
    dialog.messages().select(file);
    dialog.messages().panel().play();
    runDialog(m_mainForm, dialog);
}

void DeskOpeners::showFax(const QString &file) {
    TerminalState &state = m_mainForm.state();
    TFaxesIn dialog(m_settings, state.baseDirectory(), state.IsMainTerminal(), m_prompts,
                    &m_mainForm);
    followFiles(dialog.faxes());
    // Opened before the dialog runs, so the fax is already chosen when the window appears.
    dialog.faxes().openFaxFile(file);
    runDialog(m_mainForm, dialog);
}

void DeskOpeners::install() {
    // The closures capture this object and the main window's state by reference, so neither may be
    // destroyed while the main window can still run an opener.
    TMainForm::Openers &openers = m_mainForm.openers();
    TerminalState &state = m_mainForm.state();
    // The base directory is read each time the command runs, so a later change of it reaches the
    // next dialog.
    openers.messagePaths = [this, &state] {
        TPathForm dialog(m_settings, state.baseDirectory(), m_prompts, &m_mainForm);
        runDialog(m_mainForm, dialog);
    };
    openers.outgoingMessages = [this, &state] {
        TMessageOut dialog(m_settings, state.baseDirectory(), state.IsMainTerminal(), m_prompts,
                           m_player, &m_mainForm);
        runDialog(m_mainForm, dialog);
    };
    openers.incomingMessages = [this, &state] {
        TMessageIn dialog(m_settings, state.baseDirectory(), state.IsMainTerminal(),
                          state.shared().messageCounter(), m_prompts, m_player, &m_mainForm);
        followFiles(dialog.messages());
        runDialog(m_mainForm, dialog);
    };
    openers.callLog = [this, &state] {
        // Reads a single record file, so it needs neither the settings nor the follow-up of
        // renamed files.
        TIncommingCallLog dialog(state.callRecordFile(), m_prompts, &m_mainForm);
        runDialog(m_mainForm, dialog);
    };
    openers.faxes = [this, &state] {
        TFaxesIn dialog(m_settings, state.baseDirectory(), state.IsMainTerminal(), m_prompts,
                        &m_mainForm);
        followFiles(dialog.faxes());
        runDialog(m_mainForm, dialog);
    };
    openers.missedCalls = [this] {
        // Both are needed, the list to show and the lines to dial back on; if either is null the
        // command does nothing.
        if (!m_missed || !m_lines)
            return;
        TMissedCalls dialog(*m_missed, *m_lines, m_prompts, &m_mainForm);
        runDialog(m_mainForm, dialog);
    };
}
