#include "mail/MailService.h"

MailService::MailService(const SettingsStore &settings, const QString &outboxDirectory,
                         Clock &clock, QObject *parent)
    : QObject(parent)
    , m_outbox(outboxDirectory, clock, [&settings] { return MailSettings::load(settings); })
    , m_delivery(settings, m_outbox) {
    m_outbox.start();
}

QString MailService::closingProblem() {
    const QStringList lost = m_outbox.flush();
    if (lost.isEmpty())
        return {};
    return QStringLiteral("%1 mail(s) could not be written to the outbox in %2 and are lost: %3")
        .arg(lost.size())
        .arg(m_outbox.directory(), lost.join(QStringLiteral(", ")));
}
