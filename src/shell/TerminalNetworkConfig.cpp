#include "shell/TerminalNetworkConfig.h"

#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "config/SettingsText.h"

#include <QFile>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <sodium.h>
#include <stdexcept>

namespace TerminalNetworkConfig {

namespace {

// A key made here is kept as hexadecimal text; a key typed by hand is its own UTF-8 bytes.
QByteArray keyBytes(const QString &stored) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (hex.match(stored).hasMatch())
        return QByteArray::fromHex(stored.toLatin1());
    return stored.toUtf8();
}

void storeKey(const SettingsStore &store, const QByteArray &key) {
    store.writePin(TopKey::SoftwareQuillmere, SettingsNames::TapiKey, OfficeKey,
                   QString::fromLatin1(key.toHex()));
}

QByteArray randomKey() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
    QByteArray key(JoinCode::KeySize, '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    return key;
}

} // namespace

QString unkeyedWarning() {
    return QStringLiteral("The office network has no key: any machine on it can show statuses "
                          "and command the lines.");
}

TerminalNetworkSettings load(const SettingsStore &store,
                             const QList<QPair<QHostAddress, int>> &attached) {
    TerminalNetworkSettings settings;
    const SettingsView view = store.open(TopKey::SoftwareQuillmere);
    const QString tapi = SettingsNames::TapiKey;

    const QHostAddress target(view.readText(tapi, NetworkTarget).trimmed());
    if (!target.isNull() && target.protocol() == QAbstractSocket::IPv4Protocol)
        settings.target = target;
    else
        settings.target = QHostAddress(QString(DefaultTarget));

    if (const auto port = SettingsText::parseInteger(view.readText(tapi, NetworkPort));
        port && *port > 0 && *port <= 65535)
        settings.port = quint16(*port);

    if (!settings.target.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8))
        settings.allowedSources = attached;

    settings.officeKey = keyBytes(view.readPin(tapi, OfficeKey));
    return settings;
}

bool unkeyed(const SettingsStore &store) {
    return SettingsText::isFlagSet(
        store.open(TopKey::SoftwareQuillmere).readText(SettingsNames::TapiKey, OfficeUnkeyed));
}

bool makeKeyIfMissing(const SettingsStore &store) {
    if (unkeyed(store) ||
        !store.open(TopKey::SoftwareQuillmere).readPin(SettingsNames::TapiKey, OfficeKey).isEmpty())
        return false;
    storeKey(store, randomKey());
    return true;
}

void replaceKey(const SettingsStore &store) {
    storeKey(store, randomKey());
    store.writeText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey, OfficeUnkeyed,
                    SettingsText::flagText(false));
}

std::optional<JoinCode> joinCode(const SettingsStore &store) {
    if (unkeyed(store))
        return std::nullopt;
    const TerminalNetworkSettings settings = load(store, {});
    JoinCode code{settings.officeKey, settings.target, settings.port};
    if (code.text().isEmpty())
        return std::nullopt;
    return code;
}

void join(const SettingsStore &store, const JoinCode &code) {
    storeKey(store, code.key);
    saveTarget(store, code.target, code.port);
    store.writeText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey, OfficeUnkeyed,
                    SettingsText::flagText(false));
}

void saveTarget(const SettingsStore &store, const QHostAddress &target, quint16 port) {
    store.writeText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey, NetworkTarget,
                    target.toString());
    store.writeText(TopKey::SoftwareQuillmere, SettingsNames::TapiKey, NetworkPort,
                    QString::number(port));
}

std::optional<QHostAddress> lanBroadcast() {
    // The kernel's routing table names the interface of the default route (destination 0).
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly))
        return std::nullopt;
    routes.readLine(); // the heading
    while (!routes.atEnd()) {
        const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
        if (fields.size() < 8 || fields[1] != "00000000" || fields[7] != "00000000")
            continue;
        const QNetworkInterface interface =
            QNetworkInterface::interfaceFromName(QString::fromLatin1(fields[0]));
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol &&
                !entry.broadcast().isNull())
                return entry.broadcast();
        }
    }
    return std::nullopt;
}

} // namespace TerminalNetworkConfig
