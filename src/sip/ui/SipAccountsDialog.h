#pragma once

#include "sip/SipAccount.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class SettingsStore;
class SipAccountCheck;
class UserPrompts;

// "SIP Accounts": adds, edits, removes and tests the SIP accounts the lines can use. Stored
// when closed with OK; a password is never shown: its box stays empty and a text typed there
// replaces it. Lines take changed accounts at the next start.
class SipAccountsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SipAccountsDialog)
public:
    SipAccountsDialog(const SettingsStore &settings, UserPrompts &prompts,
                      QWidget *parent = nullptr);
    ~SipAccountsDialog() override;

    void accept() override;
    // The accounts as the dialog holds them now, the one being edited included.
    QList<SipAccount> accounts();

    QListWidget *List;
    QPushButton *BtnAdd;
    QPushButton *BtnRemove;
    QLineEdit *EdName;
    QLineEdit *EdRegistrar;
    QLineEdit *EdOutboundProxy;
    QLineEdit *EdUser;
    QLineEdit *EdAuthUser;
    QLineEdit *EdPassword;
    QLineEdit *EdLocalAddress;
    QSpinBox *EdLocalPort;
    QComboBox *CbCodecs;
    QLineEdit *EdAllowed;
    QLineEdit *EdOperator;
    QSpinBox *EdRtpPortMin;
    QSpinBox *EdRtpPortMax;
    QSpinBox *EdKeepAlive;
    // Session timer in seconds (0: off), the caller's silence that ends a call (0: never), and
    // the name this end gives in Server and User-Agent (empty: none).
    QSpinBox *EdSessionExpires;
    QSpinBox *EdMediaTimeout;
    QLineEdit *EdUserAgent;
    QPushButton *BtnTest;
    QLabel *LblOutcome;

private:
    void buildControls();
    void showAccount(int row);
    void take();
    void BtnAddClick();
    void BtnRemoveClick();
    void BtnTestClick();

    const SettingsStore &m_settings;
    UserPrompts &m_prompts;
    QList<SipAccount> m_accounts;
    int m_row = -1;
    SipAccountCheck *m_check;
};
