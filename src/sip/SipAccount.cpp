#include "sip/SipAccount.h"

#include "config/SettingsStore.h"

QList<SipAccount> SipAccount::load(const SettingsStore &settings) {
    QList<SipAccount> accounts;
    const SettingsView view = settings.open(TopKey::SoftwareQuillmere);
    for (int n = 1;; ++n) {
        const QString key = QStringLiteral("SIP\\Account%1").arg(n);
        if (!view.keyExists(key))
            break;
        SipAccount account;
        account.name = view.readText(key, QStringLiteral("Name")).trimmed();
        if (account.name.isEmpty())
            break;
        account.localAddress =
            view.readText(key, QStringLiteral("LocalAddress"), account.localAddress).trimmed();
        bool ok = false;
        const int port = view.readText(key, QStringLiteral("LocalPort")).trimmed().toInt(&ok);
        if (ok && port > 0 && port < 65536)
            account.localPort = port;
        account.allowedAddress = view.readText(key, QStringLiteral("AllowedAddress")).trimmed();
        QStringList codecs;
        for (const QString &codec :
             view.readText(key, QStringLiteral("Codecs")).split(',', Qt::SkipEmptyParts)) {
            const QString upper = codec.trimmed().toUpper();
            if ((upper == QLatin1String("PCMA") || upper == QLatin1String("PCMU")) &&
                !codecs.contains(upper))
                codecs << upper;
        }
        if (!codecs.isEmpty())
            account.codecs = codecs;
        accounts << account;
    }
    return accounts;
}
