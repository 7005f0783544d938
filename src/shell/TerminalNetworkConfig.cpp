/*
 * Turns the stored text values into network settings, putting defaults in place of an unusable
 * target or port, and catches no exception, so a failed read reaches the caller.
 */
#include "shell/TerminalNetworkConfig.h"

#include "config/SettingsNames.h"
#include "config/SettingsStore.h"
#include "config/SettingsText.h"

namespace TerminalNetworkConfig {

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

    // The range is checked before the narrowing to 16 bits: a stored 70000 would otherwise wrap to
    // 4464. It leaves the default 47611, as do 0 and text that is no integer.
    if (const auto port = SettingsText::parseInteger(view.readText(tapi, NetworkPort));
        port && *port > 0 && *port <= 65535)
        settings.port = quint16(*port);

    if (!settings.target.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8))
        settings.allowedSources = attached;

    settings.officeKey = view.readPin(tapi, OfficeKey).toUtf8();
    return settings;
}

} // namespace TerminalNetworkConfig
