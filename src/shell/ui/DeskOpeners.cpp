#include "shell/ui/DeskOpeners.h"

#include "widgets/WindowPlacement.h"

#include "browsers/ui/TFaxesIn.h"
#include "browsers/ui/TIncommingCallLog.h"
#include "browsers/ui/TMessageIn.h"
#include "config/ui/TMessageOut.h"
#include "config/ui/TPathForm.h"
#include "shell/ui/TMainForm.h"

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
    QObject::connect(&dialog, &Dialog::helpRequested, &mainForm, &TMainForm::showHelpTopic);
    WindowPlacement::centreOnScreen(dialog, &mainForm);
    dialog.exec();
}
} // namespace

void DeskOpeners::install() {
    TMainForm::Openers &openers = m_mainForm.openers();
    TerminalState &state = m_mainForm.state();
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
        runDialog(m_mainForm, dialog);
    };
    openers.callLog = [this, &state] {
        TIncommingCallLog dialog(state.callRecordFile(), m_prompts, &m_mainForm);
        runDialog(m_mainForm, dialog);
    };
    openers.faxes = [this, &state] {
        TFaxesIn dialog(m_settings, state.baseDirectory(), state.IsMainTerminal(), m_prompts,
                        &m_mainForm);
        runDialog(m_mainForm, dialog);
    };
}
