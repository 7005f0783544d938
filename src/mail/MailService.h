#pragma once

#include "mail/MailDelivery.h"
#include "mail/MailOutbox.h"

#include <QObject>

class Clock;
class SettingsStore;

// The main terminal's mail: the outbox in the profile and the delivery that fills it, started
// together. The settings dialog and the outbox window are views of it.
class MailService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailService)
public:
    MailService(const SettingsStore &settings, const QString &outboxDirectory, Clock &clock,
                QObject *parent = nullptr);

    MailOutbox &outbox() { return m_outbox; }
    MailDelivery &delivery() { return m_delivery; }

    // Writes what the outbox holds only in memory; what is lost when the program ends now,
    // empty when nothing is.
    QString closingProblem();

private:
    MailOutbox m_outbox;
    MailDelivery m_delivery;
};
