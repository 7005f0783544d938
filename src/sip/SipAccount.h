#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class SettingsStore;

// One SIP account as the settings store holds it under "SIP\Account<n>" (n from 1). Only the
// direct mode exists so far: calls arrive on a local port from one allowed address, and
// every other source is refused.
struct SipAccount {
    QString name;
    QString localAddress = QStringLiteral("127.0.0.1");
    int localPort = 5060;
    QString allowedAddress;
    // Codecs in order of preference: "PCMA", "PCMU".
    QStringList codecs{QStringLiteral("PCMA"), QStringLiteral("PCMU")};

    // The device name a line stores for this account.
    QString deviceName() const { return QStringLiteral("SIP: ") + name; }

    // The accounts with a name, in key order; a key without "Name" ends the list.
    static QList<SipAccount> load(const SettingsStore &settings);
};
