#pragma once

#include "config/StoreDeskSettings.h"

#include <memory>

class CallHistory;
class LineCommands;
class MissedCalls;
class SettingsStore;
class TMainForm;
class UserPrompts;
class WavePlayer;

// Opens the desk dialogs and browsers of the "&Messages" menu: each is created by its command,
// shown modally and destroyed when it closes.
class DeskOpeners final {
    Q_DISABLE_COPY_MOVE(DeskOpeners)
public:
    DeskOpeners(TMainForm &mainForm, const SettingsStore &settings, UserPrompts &prompts,
                WavePlayer &player);

    // The calls' follow-up: renames and deletes in the browsers are followed by the contact
    // history, and the missed calls are dialled back through `lines`. Each may be null.
    void setFollowUp(CallHistory *history, MissedCalls *missed, LineCommands *lines);

    // Fills the main window's openers for message paths, incoming and outgoing messages, the
    // call log, the faxes and the missed calls.
    void install();

    // A history row's file: the incoming messages browser on it, playing; the fax viewer
    // showing it.
    void playMessage(const QString &file);
    void showFax(const QString &file);

private:
    template <typename Browser> void followFiles(Browser &browser);

    TMainForm &m_mainForm;
    StoreDeskSettings m_settings;
    UserPrompts &m_prompts;
    WavePlayer &m_player;
    CallHistory *m_history = nullptr;
    MissedCalls *m_missed = nullptr;
    LineCommands *m_lines = nullptr;
};
