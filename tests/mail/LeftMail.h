#pragma once

#include "common/ManualClock.h"
#include "config/SettingsStore.h"
#include "mail/MailDelivery.h"
#include "mail/MailOutbox.h"
#include "mail/SmtpServer.h"

// A profile whose mail goes to `server` (plain, on 127.0.0.1) and whose outbox holds a test
// mail to `recipient` that an earlier run left unsent.
inline void leaveMailInOutbox(const SettingsStore &store, const QString &outboxDirectory,
                              const SmtpServer &server, const QString &recipient) {
    MailSettings mail;
    mail.server = "127.0.0.1";
    mail.port = server.port();
    mail.tls = MailSettings::Tls::None;
    mail.sender = "attendant@office.test";
    mail.recipients[0] = {recipient};
    mail.store(store);
    ManualClock clock;
    MailOutbox left(outboxDirectory, clock, [mail] { return mail; });
    left.add(MailDelivery::testMail(mail, clock.currentDateTime()), "left behind");
}
