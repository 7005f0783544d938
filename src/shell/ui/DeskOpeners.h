#pragma once

#include "config/StoreDeskSettings.h"

#include <memory>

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

    // Fills the main window's openers for message paths, incoming and outgoing messages, the
    // call log and the faxes.
    void install();

private:
    TMainForm &m_mainForm;
    StoreDeskSettings m_settings;
    UserPrompts &m_prompts;
    WavePlayer &m_player;
};
