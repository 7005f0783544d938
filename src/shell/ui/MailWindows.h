#pragma once

#include <QtGlobal>

class MailService;
class SettingsStore;
class TMainForm;
class UserPrompts;

// Opens the e-mail settings dialog and the outbox window from the "&Messages" menu.
class MailWindows final {
    Q_DISABLE_COPY_MOVE(MailWindows)
public:
    // `mail` is null on a workstation, which keeps no outbox (the commands are disabled there).
    MailWindows(TMainForm &mainForm, const SettingsStore &settings, UserPrompts &prompts,
                MailService *mail);
    void install();

private:
    TMainForm &m_mainForm;
    const SettingsStore &m_settings;
    UserPrompts &m_prompts;
    MailService *m_mail;
};
