/*
 * Moves the mail settings between the store and a MailSettings value and judges whether they can
 * be used. Loading replaces an unusable port or an unknown choice by a default, but leaves
 * addresses unchecked; problem() and validAddress() judge those later. Enum values travel as names
 * through two tables, mailbox lists as text that parseAddresses splits and joinAddresses builds.
 * load and store have to use the same value names, or a setting is lost.
 */
#include "mail/MailSettings.h"

#include "config/SettingsNames.h"
#include "config/SettingsStore.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

const QString Key = QStringLiteral("Mail");

// Mailbox 3 is stored as MailTo3, mailbox 10 as MailToFax; load and store both take the name from
// here.
QString recipientsName(int mailbox) {
    return mailbox == MailSettings::FaxMailbox ? QStringLiteral("MailToFax")
                                               : QStringLiteral("MailTo%1").arg(mailbox);
}

} // namespace

MailSettings MailSettings::load(const SettingsStore &store) {
    const SettingsView view = store.open(TopKey::SoftwareQuillmere);
    MailSettings s;
    s.server = view.readText(Key, "MailServer").trimmed();
    bool ok = false;
    const int port = view.readText(Key, "MailPort").toInt(&ok);
    // Read before the port is settled, because the default port depends on it.
    s.tls = tlsFromName(view.readText(Key, "MailTls", tlsName(Tls::StartTls)));
    // Letters, 0 and 70000 all end in the default: 465 for implicit TLS, otherwise 587.
    s.port = ok && port > 0 && port < 65536 ? port : (s.tls == Tls::Implicit ? 465 : 587);
    s.user = view.readText(Key, "MailUser");
    s.password = view.readPin(Key, "MailPassword");
    s.caFile = view.readText(Key, "MailCaFile");
    s.sender = view.readText(Key, "MailFrom").trimmed();
    s.audio = audioFromName(view.readText(Key, "MailAudio", audioName(Audio::Wav)));
    for (int mailbox = 0; mailbox <= FaxMailbox; ++mailbox)
        s.recipients[mailbox] = parseAddresses(view.readText(Key, recipientsName(mailbox)));
    return s;
}

void MailSettings::store(const SettingsStore &store) const {
    SettingsChanges changes;
    const auto text = [&](const char *name, const QString &value) {
        changes.writeText(TopKey::SoftwareQuillmere, Key, QLatin1String(name), value);
    };
    text("MailServer", server.trimmed());
    text("MailPort", QString::number(port));
    text("MailTls", tlsName(tls));
    text("MailUser", user);
    changes.writePin(TopKey::SoftwareQuillmere, Key, "MailPassword", password);
    text("MailCaFile", caFile);
    text("MailFrom", sender.trimmed());
    text("MailAudio", audioName(audio));
    for (int mailbox = 0; mailbox <= FaxMailbox; ++mailbox)
        changes.writeText(TopKey::SoftwareQuillmere, Key, recipientsName(mailbox),
                          joinAddresses(recipients[mailbox]));
    store.commit(changes);
}

// Names the first obstacle found, so a later one shows only once that is gone. Recipients are not
// looked at here; MailSender::send checks those for each mail.
QString MailSettings::problem() const {
    if (!configured())
        return QStringLiteral("No outgoing mail server is set.");
    if (port <= 0 || port > 65535)
        return QStringLiteral("The mail server's port must be a number from 1 to 65535.");
    if (!validAddress(sender))
        return QStringLiteral("The sender address is not a valid e-mail address.");
    if (tls == Tls::None && !isLoopback(server))
        return QStringLiteral("Mail without encryption may only go to a server on this machine "
                              "(127.0.0.1); choose implicit TLS or STARTTLS.");
    return {};
}

namespace {

// Stored names of the two choices; the first entry is the default for an unknown name.
template <typename E> struct NamedValue {
    E value;
    const char *name;
};
constexpr NamedValue<MailSettings::Tls> TlsNames[] = {{MailSettings::Tls::StartTls, "StartTls"},
                                                      {MailSettings::Tls::Implicit, "Implicit"},
                                                      {MailSettings::Tls::None, "None"}};
constexpr NamedValue<MailSettings::Audio> AudioNames[] = {{MailSettings::Audio::Wav, "WAV"},
                                                          {MailSettings::Audio::Flac, "FLAC"},
                                                          {MailSettings::Audio::Opus, "Opus"}};

// A value missing from the table gets the first name, so a new enum value needs its own entry to
// survive a store and load.
template <typename E, size_t N> QString nameOf(const NamedValue<E> (&table)[N], E value) {
    for (const auto &entry : table)
        if (entry.value == value)
            return QLatin1String(entry.name);
    return QLatin1String(table[0].name);
}

// Ignores case: "implicit" gives Implicit, while an unlisted "SSL" gives the first entry,
// StartTls.
template <typename E, size_t N> E valueOf(const NamedValue<E> (&table)[N], const QString &name) {
    for (const auto &entry : table)
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.value;
    return table[0].value;
}

} // namespace

QString MailSettings::tlsName(Tls tls) {
    return nameOf(TlsNames, tls);
}

MailSettings::Tls MailSettings::tlsFromName(const QString &name) {
    return valueOf(TlsNames, name);
}

QString MailSettings::audioName(Audio audio) {
    return nameOf(AudioNames, audio);
}

MailSettings::Audio MailSettings::audioFromName(const QString &name) {
    return valueOf(AudioNames, name);
}

// A run of separators counts as one and empty parts are dropped: "a@x; b@y,,c@z" gives three
// addresses. Nothing is validated here.
QStringList MailSettings::parseAddresses(const QString &text) {
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

// "; " is one run of separators to parseAddresses, so a list of addresses comes back unchanged.
QString MailSettings::joinAddresses(const QStringList &addresses) {
    return addresses.join(QStringLiteral("; "));
}

bool MailSettings::validAddress(const QString &address) {
    // Deliberately narrow: printable characters without blanks, brackets, quotes or commas,
    // one "@" with text on both sides and a dot-free-or-dotted domain.
    static const QRegularExpression plain(
        QStringLiteral("^[^\\s<>()\\[\\]\\\\,;:\"@\\x00-\\x1f\\x7f]+@[A-Za-z0-9.-]+$"));
    // The pattern alone would let "a@b." and "a@b..c" through; these checks drop them, while
    // "a@localhost" passes.
    return address.size() <= 254 && plain.match(address).hasMatch() && !address.endsWith('.') &&
           !address.contains(QStringLiteral(".."));
}

bool MailSettings::isLoopback(const QString &host) {
    QHostAddress address;
    return address.setAddress(host.trimmed()) && address.isLoopback();
}
