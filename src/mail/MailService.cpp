/*
 * Gives the outbox freshly loaded settings for each attempt and starts it once the delivery
 * exists.
 */
#include "mail/MailService.h"

MailService::MailService(const SettingsStore &settings, const QString &outboxDirectory,
                         Clock &clock, QObject *parent)
    : QObject(parent)
    , m_outbox(outboxDirectory, clock, [&settings] { return MailSettings::load(settings); })
    , m_delivery(settings, m_outbox) {
    m_outbox.start();
}
