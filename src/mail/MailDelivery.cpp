/*
 * Composes mails from recordings and faxes and hands them to the outbox. Both event handlers take
 * the same path: recipientsFor() loads the settings and decides whether the mailbox gets mail, a
 * static builder makes the message, and queue() either adds it to the outbox or emits problem().
 * The builders use no MailDelivery object, so they can be called without one.
 */
#include "mail/MailDelivery.h"

#include "common/DateFormats.h"
#include "config/OutgoingMessages.h"
#include "config/StoreDeskSettings.h"
#include "fax/FaxDocument.h"
#include "fax/FaxPageRenderer.h"
#include "mail/AudioAttachment.h"
#include "mail/MailOutbox.h"

#include <QBuffer>
#include <QFileInfo>
#include <exception>

namespace {

QString callerText(const CallerOfCall &caller) {
    const QString number = caller.callerId.trimmed();
    return number.isEmpty() ? QStringLiteral("an unknown number") : number;
}

// The company as the lookup found it; the lookup's own "no record" answers name none.
QString companyText(const CallerOfCall &caller) {
    const QString company = caller.company.trimmed();
    // An empty result is what fromWhom() and details() test for: the first then leaves out the
    // brackets, the second writes "no record".
    if (company == QLatin1String("No Record") || company.startsWith(QLatin1String("N/A")))
        return {};
    return company;
}

QString fromWhom(const CallerOfCall &caller) {
    const QString company = companyText(caller);
    return callerText(caller) + (company.isEmpty() ? QString() : " (" + company + ")");
}

QString details(const CallerOfCall &caller, int line, const QDateTime &when) {
    const QString company = companyText(caller);
    return "Caller: " + callerText(caller) + "\n" +
           "Company: " + (company.isEmpty() ? QStringLiteral("no record") : company) + "\n" +
           "Line: " + QString::number(line) + "\n" +
           "Received: " + DateFormats::formatDateTime(when) + "\n";
}

// Digit 1 is row 0, digit 9 is row 8, and digit 0 comes last. Expects a digit from 0 to 9.
int optionRow(int digit) {
    return digit == 0 ? OutgoingMessages::OptionCount - 1 : digit - 1;
}

} // namespace

MailDelivery::MailDelivery(const SettingsStore &settings, MailOutbox &outbox, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_outbox(outbox) {}

std::optional<MailMessage> MailDelivery::voiceMail(const MailSettings &settings,
                                                   const SavedRecording &message,
                                                   const QString &optionName, QString &why) {
    const auto attachment = AudioAttachment::make(message.file, settings.audio, why);
    if (!attachment)
        return std::nullopt;
    // An option that is not a digit counts as 0. messageSaved() maps it the same way, and the two
    // must agree, or the recipients checked there would not be those addressed here.
    const int digit = message.option.isDigit() ? message.option.digitValue() : 0;
    MailMessage mail;
    mail.from = settings.sender;
    mail.to = settings.recipients[digit];
    mail.date = message.savedAt;
    mail.subject = "Voice message from " + fromWhom(message.caller) + " on line " +
                   QString::number(message.line) + ", option " + QString::number(digit) + ": " +
                   optionName;
    mail.body = "A caller left a voice message.\n\n" +
                details(message.caller, message.line, message.savedAt) +
                "Option: " + QString::number(digit) + " - " + optionName + "\n" +
                "File: " + message.file + "\n";
    mail.attachments.append(*attachment);
    return mail;
}

std::optional<MailMessage> MailDelivery::faxMail(const MailSettings &settings,
                                                 const ReceivedFax &fax, QString &why) {
    QList<QImage> pages;
    // An exception from reading the document becomes null with its text in `why`, the same kind of
    // answer that a failed PDF gives.
    try {
        const FaxDocument document(fax.file);
        for (const FaxPage &page : document.pages())
            pages.append(page.image);
    } catch (const std::exception &error) {
        why = QString::fromUtf8(error.what());
        return std::nullopt;
    }
    const QFileInfo info(fax.file);
    // The PDF is made in memory, so no file is written beside the fax.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    if (!FaxPageRenderer::writePdf(pdf, pages, info.fileName())) {
        why = "Cannot make a PDF of " + fax.file;
        return std::nullopt;
    }
    const int count = int(pages.size());
    MailMessage mail;
    mail.from = settings.sender;
    mail.to = settings.recipients[MailSettings::FaxMailbox];
    mail.date = fax.receivedAt;
    mail.subject = "Fax from " + fromWhom(fax.caller) + " on line " + QString::number(fax.line) +
                   ", " + QString::number(count) + (count == 1 ? " page" : " pages");
    mail.body = "A fax was received.\n\n" + details(fax.caller, fax.line, fax.receivedAt) +
                "Pages: " + QString::number(count) + "\n" + "File: " + fax.file + "\n";
    const QString name = info.completeBaseName() + ".pdf";
    mail.attachments.append({name, MailMessage::mimeTypeFor(name), pdf.data()});
    return mail;
}

MailMessage MailDelivery::testMail(const MailSettings &settings, const QDateTime &now) {
    MailMessage mail;
    mail.from = settings.sender;
    mail.date = now;
    // One mail goes to everybody: an address listed for several mailboxes is added once, at its
    // first place. The comparison is exact, so spellings that differ in case count as two.
    for (const QStringList &list : settings.recipients)
        for (const QString &to : list)
            if (!mail.to.contains(to))
                mail.to.append(to);
    // With no recipients set up, the sender's own address gets the test, so the server can still
    // be tried.
    if (mail.to.isEmpty())
        mail.to.append(settings.sender);
    mail.subject = QStringLiteral("Telvoran test message");
    mail.body = "This is a test message from Telvoran, sent from the e-mail settings on " +
                DateFormats::formatDateTime(now) + ".\n";
    return mail;
}

// False means no mail for this event. Unreadable settings are reported through problem(), while
// settings that are not configured or a mailbox without recipients end it without a signal.
bool MailDelivery::recipientsFor(int mailbox, MailSettings &settings, QStringList &to) {
    try {
        settings = MailSettings::load(m_settings);
    } catch (const std::exception &error) {
        emit problem("E-mail settings cannot be read: " + QString::fromUtf8(error.what()));
        return false;
    }
    to = settings.recipients[mailbox];
    return settings.configured() && !to.isEmpty();
}

// `description` does double duty: it begins the problem text and labels the entry in the outbox.
void MailDelivery::queue(const std::optional<MailMessage> &mail, const QString &description,
                         const QString &why) {
    if (!mail) {
        emit problem(description + " cannot be mailed: " + why);
        return;
    }
    m_outbox.add(*mail, description);
}

void MailDelivery::messageSaved(const SavedRecording &message) {
    const int digit = message.option.isDigit() ? message.option.digitValue() : 0;
    MailSettings settings;
    QStringList to;
    if (!recipientsFor(digit, settings, to))
        return;
    // The default is set first so that it stands when the settings store throws; it is also the
    // fallback handed to readText().
    QString optionName = OutgoingMessages::optionDefaultText(optionRow(digit));
    try {
        StoreDeskSettings desk(m_settings);
        optionName = desk.readText(OutgoingMessages::optionTextName(optionRow(digit)), optionName);
    } catch (const std::exception &) {
        // The option's default text names it well enough.
    }
    QString why;
    // `why` is passed by reference, so queue() reads what voiceMail() put there whichever argument
    // is evaluated first.
    queue(voiceMail(settings, message, optionName, why),
          "Voice message from " + fromWhom(message.caller), why);
}

void MailDelivery::faxReceived(const ReceivedFax &fax) {
    MailSettings settings;
    QStringList to;
    if (!recipientsFor(MailSettings::FaxMailbox, settings, to))
        return;
    QString why;
    queue(faxMail(settings, fax, why), "Fax from " + fromWhom(fax.caller), why);
}
