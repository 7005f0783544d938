#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class SettingsStore;

// One SIP account as the settings store holds it under "SIP\Account<n>" (n from 1). Without a
// registrar the account is in direct mode: calls arrive on the local port from one allowed
// address (a trunk or adapter that does not register). With one, the account registers there
// with digest authentication and takes calls from the registrar (and the allowed address, when
// one is given); every other source is refused.
struct SipAccount {
    QString name;
    QString localAddress = QStringLiteral("127.0.0.1");
    int localPort = 5060;
    // Where calls may come from besides the registrar: "host[:port]", several separated by
    // commas (a provider that sends calls from more than one address).
    QString allowedAddress;
    // Codecs in order of preference: "PCMA", "PCMU".
    QStringList codecs{QStringLiteral("PCMA"), QStringLiteral("PCMU")};
    // "sip:host[:port]" or "host[:port]" of the registrar, which is also the proxy that calls
    // go out through; empty in direct mode.
    QString registrar;
    // "sip:host[:port]" or "host[:port]" of a proxy that REGISTER and calls go out through
    // (the registrar's route set); empty: straight to the registrar. Calls are taken from it too.
    QString outboundProxy;
    QString user;
    // The name the digest is made with; the user when empty.
    QString authUser;
    // Kept sealed in the store, never shown or logged.
    QString password;
    // Where the operator's pick-up transfers a call (REFER); empty: no transfer.
    QString operatorAddress;
    // Seconds a registration is asked to last; it is renewed before it ends.
    int registerExpires = 600;
    // The ports of every call's RTP (even) and RTCP (the next one up), so that a firewall rule
    // can be written for them.
    int rtpPortMin = 16384;
    int rtpPortMax = 32767;
    // Seconds between the keep-alives that hold a NAT router's binding to the registrar open
    // (0: none); shorter than the router's UDP timeout.
    int keepAliveSeconds = 25;
    // What this end names itself in Server and User-Agent; empty: no such header, so a scanner
    // learns nothing of the program behind the port.
    QString userAgent;
    // Session timers (RFC 4028): whether calls are refreshed and ended when the far end's
    // refreshes stop, and the interval asked for, in seconds (90 at least).
    bool sessionTimers = true;
    int sessionExpires = 1800;
    // Seconds without sound from the far end after which a call that is not on hold ends.
    int mediaTimeout = 60;
    // Why the stored account cannot be used (its password cannot be unsealed); its lines
    // report it when opened. Empty when the account is usable.
    QString loadError;

    static constexpr int MaxAccounts = 32;

    // The addresses of allowedAddress, one by one.
    QStringList allowedPeers() const;
    bool isDirect() const { return registrar.trimmed().isEmpty(); }
    // The registrar as a SIP URI, "sip:" added when missing.
    QString registrarUri() const;
    // The registrar's host and port without the scheme.
    QString registrarHost() const;
    // The outbound proxy as a loose route, "sip:host[:port];lr"; empty without one.
    QString outboundRoute() const;
    // The host requests go to first: the outbound proxy's, else the registrar's.
    QString firstHopHost() const;
    // "sip:user@registrar host": the address this account registers and calls from.
    QString addressOfRecord() const;
    QString digestUser() const { return authUser.isEmpty() ? user : authUser; }
    // The request URI of a call to a number: only the dialable characters of the number
    // (digits, "+", "*", "#") reach the URI, to the registrar or, in direct mode, the first
    // allowed address. Empty when the number has none.
    QString uriForNumber(const QString &number) const;
    // The first port a call's RTP may take: rtpPortMin, made even.
    int rtpPortFirst() const { return (rtpPortMin + 1) & ~1; }
    // Why the account cannot be used as it stands; empty when it can.
    QString problem() const;

    // The device name a line stores for this account.
    QString deviceName() const { return QStringLiteral("SIP: ") + name; }

    // The accounts with a name, in key order; a key without "Name" ends the list. Passwords are
    // unsealed, which throws SettingsError when one cannot be.
    static QList<SipAccount> load(const SettingsStore &settings);
    // Replaces the stored accounts by these, in this order; the password sealed.
    static void save(const SettingsStore &settings, const QList<SipAccount> &accounts);
};
