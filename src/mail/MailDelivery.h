#pragma once

#include "line/CallRecords.h"
#include "mail/MailMessage.h"
#include "mail/MailSettings.h"

#include <QObject>
#include <optional>

class MailOutbox;
class SettingsStore;

// Turns what the main terminal's calls leave behind into mails in the outbox: a caller's voice
// message to the recipients of its option's mailbox, with the recording attached, and a
// received fax to the fax directory's recipients as a PDF. The settings are read at each event,
// so a change in the settings dialog counts from the next message on.
class MailDelivery final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailDelivery)
public:
    MailDelivery(const SettingsStore &settings, MailOutbox &outbox, QObject *parent = nullptr);

    void messageSaved(const SavedRecording &message);
    void faxReceived(const ReceivedFax &fax);

    // The mail for a message or fax, or null with `why` set (its file unreadable). The option's
    // name is the text the line shows when that option's prompt plays.
    static std::optional<MailMessage> voiceMail(const MailSettings &settings,
                                                const SavedRecording &message,
                                                const QString &optionName, QString &why);
    static std::optional<MailMessage> faxMail(const MailSettings &settings, const ReceivedFax &fax,
                                              QString &why);
    // What the settings dialog's "Send test message" sends.
    static MailMessage testMail(const MailSettings &settings, const QDateTime &now);

signals:
    // Why a message or fax could not be queued (settings unreadable, file gone).
    void problem(const QString &text);

private:
    bool recipientsFor(int mailbox, MailSettings &settings, QStringList &to);
    void queue(const std::optional<MailMessage> &mail, const QString &description,
               const QString &why);

    const SettingsStore &m_settings;
    MailOutbox &m_outbox;
};
