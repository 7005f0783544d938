/*
 * Fills the main window's two mail openers, which its menu commands call later. Each opener builds
 * its dialog on the stack, centres it and runs it modally, so nothing outlives the command. The
 * openers capture this object, which must therefore exist for as long as they can be called.
 */
#include "shell/ui/MailWindows.h"

#include "common/UserPrompts.h"
#include "mail/MailService.h"
#include "mail/ui/TMailOutbox.h"
#include "mail/ui/TMailSettings.h"
#include "shell/ui/TMainForm.h"
#include "widgets/WindowPlacement.h"

MailWindows::MailWindows(TMainForm &mainForm, const SettingsStore &settings, UserPrompts &prompts,
                         MailService *mail)
    : m_mainForm(mainForm)
    , m_settings(settings)
    , m_prompts(prompts)
    , m_mail(mail) {}

void MailWindows::install() {
    TMainForm::Openers &openers = m_mainForm.openers();
    openers.mailSettings = [this] {
        TMailSettings dialog(m_settings, m_prompts, &m_mainForm);
        WindowPlacement::centreOnScreen(dialog, &m_mainForm);
        dialog.exec();
    };
    openers.mailOutbox = [this] {
        if (!m_mail)
            return; // a workstation: the command is disabled, the outbox is the main terminal's
        TMailOutbox dialog(m_mail->outbox(), m_prompts, &m_mainForm);
        WindowPlacement::centreOnScreen(dialog, &m_mainForm);
        dialog.exec();
    };
}
