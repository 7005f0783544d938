#pragma once

#include "mail/MailSettings.h"

#include <QDialog>
#include <memory>

class MailJob;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class SettingsStore;
class UserPrompts;

// The e-mail settings: the outgoing mail server, the sender, how messages are attached and who
// receives each mailbox's messages and the faxes. Loads when it opens and stores when it
// closes. The stored password is never shown: the box stays empty and keeps it unless
// something is typed.
class TMailSettings final : public QDialog {
    Q_OBJECT
public:
    TMailSettings(const SettingsStore &store, UserPrompts &prompts, QWidget *parent = nullptr);
    ~TMailSettings() override;

    // The settings as the boxes hold them now.
    MailSettings current() const;
    // Sends the test message; the server's answer shows under the button when it comes.
    void sendTestMessage();
    QString testAnswer() const;
    bool testRunning() const;

    void done(int result) override;

private:
    const SettingsStore &m_store;
    UserPrompts &m_prompts;
    bool m_loaded = false;
    QString m_storedPassword;
    QLineEdit *m_server = nullptr;
    QSpinBox *m_port = nullptr;
    QComboBox *m_tls = nullptr;
    QLineEdit *m_caFile = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_forgetPassword = nullptr;
    QLineEdit *m_sender = nullptr;
    QComboBox *m_audio = nullptr;
    QTableWidget *m_recipients = nullptr;
    QPushButton *m_test = nullptr;
    QLabel *m_answer = nullptr;
    std::unique_ptr<MailJob> m_job;
};
