#pragma once

#include "shell/TerminalNetwork.h"

class SettingsStore;

// The terminal network's values in "Software\Quillmere Solutions\TAPI": NetworkTarget (the
// broadcast address every message goes to), NetworkPort and OfficeKey (stored sealed like a
// PIN; never shown). A fresh store, an empty or unreadable target and a target that is not an
// IPv4 address all give the loopback broadcast 127.255.255.255, so nothing leaves this machine
// unless an administrator names the office's broadcast address.
namespace TerminalNetworkConfig {

inline constexpr QLatin1StringView NetworkTarget{"NetworkTarget"};
inline constexpr QLatin1StringView NetworkPort{"NetworkPort"};
inline constexpr QLatin1StringView OfficeKey{"OfficeKey"};
inline constexpr QLatin1StringView DefaultTarget{"127.255.255.255"};

// Senders are accepted from loopback, and from this machine's attached networks once the
// target leaves loopback. `attached` stands in for the machine's interfaces in tests.
TerminalNetworkSettings
load(const SettingsStore &store,
     const QList<QPair<QHostAddress, int>> &attached = TerminalNetworkSettings::attachedNetworks());

} // namespace TerminalNetworkConfig
