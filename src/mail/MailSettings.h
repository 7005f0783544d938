#pragma once

#include <QString>
#include <QStringList>
#include <array>

class SettingsStore;

// The outgoing mail server, the sender and who receives what, kept in key "Mail" under
// "Software\Quillmere Solutions". The password is sealed like the PINs; it is never shown and
// never logged.
struct MailSettings {
    enum class Tls {
        Implicit, // TLS from the first byte (smtps, port 465)
        StartTls, // plain connection upgraded before anything is said (port 587)
        None,     // no encryption: only for a server on this machine
    };
    enum class Audio { Wav, Flac, Opus };

    static constexpr int FaxMailbox = 10; // recipients[FaxMailbox]: the fax directory

    QString server;
    int port = 587;
    Tls tls = Tls::StartTls;
    QString user;
    QString password;
    // PEM file of the certificate authorities to trust; empty: the system's.
    QString caFile;
    QString sender;
    Audio audio = Audio::Wav;
    // Options 0 to 9 by their digit, then the fax directory.
    std::array<QStringList, 11> recipients;

    // Throws SettingsError when the store cannot be read or the password cannot be unsealed.
    static MailSettings load(const SettingsStore &store);
    // Writes everything in one update; the password sealed.
    void store(const SettingsStore &store) const;

    // Why mail cannot be sent with these settings; empty when it can.
    QString problem() const;
    bool configured() const { return !server.trimmed().isEmpty(); }

    static QString tlsName(Tls tls);
    static Tls tlsFromName(const QString &name);
    static QString audioName(Audio audio);
    static Audio audioFromName(const QString &name);

    // A list typed as addresses separated by ";", "," or blanks.
    static QStringList parseAddresses(const QString &text);
    static QString joinAddresses(const QStringList &addresses);
    // A plain address local@domain, nothing that could end a header or an SMTP command.
    static bool validAddress(const QString &address);
    // A numeric loopback address (127.0.0.0/8 or ::1): the only place plain text may go.
    static bool isLoopback(const QString &host);
};
