#pragma once

#include <QDateTime>
#include <QDialog>
#include <QMap>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class SettingsStore;
class UserPrompts;

// "Office Network", on the main terminal: the address and port every terminal message goes
// to (the LAN's broadcast address proposed), the workstations heard, and the join code, as
// text and as a QR code, that a workstation takes in "Join Office…". "New Key" makes a new
// office key; every workstation must then join again. Address and key take effect at the next
// start.
class OfficeNetworkDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OfficeNetworkDialog)
public:
    OfficeNetworkDialog(const SettingsStore &settings, UserPrompts &prompts,
                        QMap<QString, QDateTime> workstations, QWidget *parent = nullptr);

    QLineEdit *Address;
    QSpinBox *Port;
    QPushButton *BtnUseLan;
    QListWidget *Workstations;
    QLabel *JoinCodeText;
    QLabel *JoinCodeImage;
    QLabel *Warning;
    QPushButton *BtnNewKey;
    QPushButton *BtnSave;

    void BtnSaveClick();
    void BtnNewKeyClick();

    // The QR code of a text, each module `scale` pixels, with a quiet zone; null when the text
    // does not fit a QR code.
    static QImage qrCode(const QString &text, int scale);

private:
    void showJoinCode();

    const SettingsStore &m_settings;
    UserPrompts &m_prompts;
};

// "Join Office…", on a workstation: the main terminal's join code, typed or pasted.
class JoinOfficeDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JoinOfficeDialog)
public:
    JoinOfficeDialog(const SettingsStore &settings, UserPrompts &prompts,
                     QWidget *parent = nullptr);

    QLineEdit *Code;
    QPushButton *BtnJoin;

    // True when the code was taken and stored.
    bool BtnJoinClick();

private:
    const SettingsStore &m_settings;
    UserPrompts &m_prompts;
};
