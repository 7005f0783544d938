#include "sip/SipAccount.h"

#include "config/SettingsStore.h"

#include <QRegularExpression>

namespace {

QString keyOf(int n) {
    return QStringLiteral("SIP\\Account%1").arg(n);
}

// Keeps the known names in the order given and drops unknown ones and repeats: "pcmu, G729, PCMU"
// gives just PCMU. An empty result tells load to keep the default list.
QStringList codecsOf(const QString &text) {
    QStringList codecs;
    for (const QString &codec : text.split(',', Qt::SkipEmptyParts)) {
        const QString upper = codec.trimmed().toUpper();
        if ((upper == QLatin1String("PCMA") || upper == QLatin1String("PCMU")) &&
            !codecs.contains(upper))
            codecs << upper;
    }
    return codecs;
}

} // namespace

// Blank parts are left out, so "a, ,b:5070" gives "a" and "b:5070". problem() relies on this to
// see that a text of commas and spaces names no peer.
QStringList SipAccount::allowedPeers() const {
    QStringList peers;
    for (const QString &peer : allowedAddress.split(u',', Qt::SkipEmptyParts)) {
        if (!peer.trimmed().isEmpty())
            peers << peer.trimmed();
    }
    return peers;
}

// "SIP:host:5070" gives "host:5070". The callers put "sip:" in front themselves, so the scheme
// must not come back with the host.
QString SipAccount::registrarHost() const {
    QString host = registrar.trimmed();
    if (host.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive))
        host = host.mid(4);
    return host;
}

QString SipAccount::outboundRoute() const {
    QString proxy = outboundProxy.trimmed();
    if (proxy.isEmpty())
        return {};
    if (proxy.startsWith(QLatin1String("<")) && proxy.endsWith(QLatin1String(">")))
        proxy = proxy.mid(1, proxy.size() - 2);
    if (!proxy.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive) &&
        !proxy.startsWith(QLatin1String("sips:"), Qt::CaseInsensitive))
        proxy = QStringLiteral("sip:") + proxy;
    // A proxy that is not told to route loosely would take itself for the request's target.
    if (!proxy.contains(QLatin1String(";lr"), Qt::CaseInsensitive))
        proxy += QLatin1String(";lr");
    return proxy;
}

QString SipAccount::firstHopHost() const {
    const QString route = outboundRoute();
    if (route.isEmpty())
        return registrarHost();
    return route.mid(route.indexOf(u':') + 1);
}

QString SipAccount::registrarUri() const {
    return isDirect() ? QString() : QStringLiteral("sip:") + registrarHost();
}

QString SipAccount::addressOfRecord() const {
    // Direct mode has no registrar domain to belong to, so the account goes by the address and
    // port it listens on.
    const QString host =
        isDirect() ? localAddress + QLatin1Char(':') + QString::number(localPort) : registrarHost();
    return QStringLiteral("sip:%1@%2")
        .arg(user.isEmpty() ? QStringLiteral("telvoran") : user, host);
}

QString SipAccount::uriForNumber(const QString &number) const {
    QString dialled;
    for (const QChar c : number) {
        // isDigit also accepts the digits of other scripts; the limit of 128 leaves 0 to 9. "+1
        // (20) 3#" is reduced to "+1203#" by this loop.
        if (c.isDigit() && c.unicode() < 128)
            dialled += c;
        else if (c == u'+' || c == u'*' || c == u'#')
            dialled += c;
    }
    if (dialled.isEmpty())
        return {};
    // "#" is not allowed as itself in a URI's user part.
    dialled.replace(QLatin1String("#"), QLatin1String("%23"));
    // value(0) gives an empty host instead of reading out of range when no peer is allowed;
    // problem() reports such an account.
    const QString host = isDirect() ? allowedPeers().value(0) : registrarHost();
    // The two-argument arg fills both places in one pass, so a "%23" in the number is not read as
    // a place marker.
    return QStringLiteral("sip:%1@%2").arg(dialled, host);
}

QString SipAccount::problem() const {
    if (name.trimmed().isEmpty())
        return QStringLiteral("The account has no name.");
    if (localPort <= 0 || localPort > 65535)
        return QStringLiteral("The local port must be between 1 and 65535.");
    if (isDirect() && allowedPeers().isEmpty())
        return QStringLiteral("An account without a registrar needs the address it takes calls "
                              "from.");
    if (!isDirect() && user.trimmed().isEmpty())
        return QStringLiteral("An account with a registrar needs a user.");
    if (rtpPortMin < 1024 || rtpPortMax > 65535 || rtpPortMax - rtpPortFirst() < 1)
        return QStringLiteral("The RTP ports must be a range of at least two ports between 1024 "
                              "and 65535.");
    if (keepAliveSeconds != 0 && (keepAliveSeconds < 5 || keepAliveSeconds > 3600))
        return QStringLiteral("The keep-alive interval must be 0 (none) or between 5 and 3600 "
                              "seconds.");
    if (isDirect() && !outboundProxy.trimmed().isEmpty())
        return QStringLiteral("An outbound proxy needs a registrar behind it.");
    if (outboundRoute().contains(QRegularExpression(QStringLiteral("[\\s<>\"]"))))
        return QStringLiteral("The outbound proxy must be a SIP address (sip:host[:port]).");
    if (!operatorAddress.isEmpty() &&
        !operatorAddress.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive))
        return QStringLiteral("The operator address must be a SIP address (sip:…).");
    return {};
}

QList<SipAccount> SipAccount::load(const SettingsStore &settings) {
    QList<SipAccount> accounts;
    const SettingsView view = settings.open(TopKey::SoftwareQuillmere);
    for (int n = 1; n <= MaxAccounts; ++n) {
        const QString key = keyOf(n);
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
        if (const QStringList codecs = codecsOf(view.readText(key, QStringLiteral("Codecs")));
            !codecs.isEmpty())
            account.codecs = codecs;
        account.registrar = view.readText(key, QStringLiteral("Registrar")).trimmed();
        account.outboundProxy = view.readText(key, QStringLiteral("OutboundProxy")).trimmed();
        account.user = view.readText(key, QStringLiteral("User")).trimmed();
        account.authUser = view.readText(key, QStringLiteral("AuthUser")).trimmed();
        if (!view.readText(key, QStringLiteral("Password")).isEmpty()) {
            // A password sealed on another machine fails its own account's lines, not the
            // other accounts.
            try {
                account.password = view.readPin(key, QStringLiteral("Password"));
            } catch (const std::exception &error) {
                account.loadError = QStringLiteral("The password of SIP account %1 cannot be "
                                                   "read: %2")
                                        .arg(account.name, QString::fromUtf8(error.what()));
            }
        }
        account.operatorAddress = view.readText(key, QStringLiteral("OperatorAddress")).trimmed();
        const int expires = view.readText(key, QStringLiteral("Expires")).trimmed().toInt(&ok);
        if (ok && expires >= 60)
            account.registerExpires = expires;
        const int rtpMin = view.readText(key, QStringLiteral("RtpPortMin")).trimmed().toInt(&ok);
        if (ok)
            account.rtpPortMin = rtpMin;
        const int rtpMax = view.readText(key, QStringLiteral("RtpPortMax")).trimmed().toInt(&ok);
        if (ok)
            account.rtpPortMax = rtpMax;
        const int keepAlive = view.readText(key, QStringLiteral("KeepAlive")).trimmed().toInt(&ok);
        if (ok)
            account.keepAliveSeconds = keepAlive;
        account.userAgent = view.readText(key, QStringLiteral("UserAgent")).trimmed();
        account.sessionTimers =
            view.readText(key, QStringLiteral("SessionTimers"), QStringLiteral("True"))
                .trimmed()
                .compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
        const int session = view.readText(key, QStringLiteral("SessionExpires")).toInt(&ok);
        if (ok && session >= 90)
            account.sessionExpires = session;
        const int media = view.readText(key, QStringLiteral("MediaTimeout")).toInt(&ok);
        if (ok && media >= 0)
            account.mediaTimeout = media;
        accounts << account;
    }
    return accounts;
}

void SipAccount::save(const SettingsStore &settings, const QList<SipAccount> &accounts) {
    SettingsChanges changes;
    const TopKey top = TopKey::SoftwareQuillmere;
    int n = 1;
    for (const SipAccount &account : accounts) {
        if (n > MaxAccounts)
            break;
        const QString key = keyOf(n++);
        changes.writeText(top, key, QStringLiteral("Name"), account.name.trimmed());
        changes.writeText(top, key, QStringLiteral("LocalAddress"), account.localAddress);
        changes.writeText(top, key, QStringLiteral("LocalPort"),
                          QString::number(account.localPort));
        changes.writeText(top, key, QStringLiteral("AllowedAddress"), account.allowedAddress);
        changes.writeText(top, key, QStringLiteral("Codecs"), account.codecs.join(','));
        changes.writeText(top, key, QStringLiteral("Registrar"), account.registrar);
        changes.writeText(top, key, QStringLiteral("OutboundProxy"), account.outboundProxy);
        changes.writeText(top, key, QStringLiteral("User"), account.user);
        changes.writeText(top, key, QStringLiteral("AuthUser"), account.authUser);
        changes.writePin(top, key, QStringLiteral("Password"), account.password);
        changes.writeText(top, key, QStringLiteral("OperatorAddress"), account.operatorAddress);
        changes.writeText(top, key, QStringLiteral("Expires"),
                          QString::number(account.registerExpires));
        changes.writeText(top, key, QStringLiteral("RtpPortMin"),
                          QString::number(account.rtpPortMin));
        changes.writeText(top, key, QStringLiteral("RtpPortMax"),
                          QString::number(account.rtpPortMax));
        changes.writeText(top, key, QStringLiteral("KeepAlive"),
                          QString::number(account.keepAliveSeconds));
        changes.writeText(top, key, QStringLiteral("UserAgent"), account.userAgent);
        changes.writeText(top, key, QStringLiteral("SessionTimers"),
                          account.sessionTimers ? QStringLiteral("True") : QStringLiteral("False"));
        changes.writeText(top, key, QStringLiteral("SessionExpires"),
                          QString::number(account.sessionExpires));
        changes.writeText(top, key, QStringLiteral("MediaTimeout"),
                          QString::number(account.mediaTimeout));
    }
    // A key without a name ends the list, so a removed account's key stops it.
    if (n <= MaxAccounts && settings.open(top).keyExists(keyOf(n)))
        changes.writeText(top, keyOf(n), QStringLiteral("Name"), QString());
    settings.commit(changes);
}
