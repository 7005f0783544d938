#pragma once

#include "shell/JoinCode.h"
#include "shell/TerminalNetwork.h"

#include <optional>

class SettingsStore;

// The terminal network's values in "Software\Quillmere Solutions\TAPI": NetworkTarget (the
// broadcast address every message goes to), NetworkPort, OfficeKey (stored sealed like a PIN;
// never shown) and OfficeUnkeyed. A fresh store, an empty or unreadable target and a target
// that is not an IPv4 address all give the loopback broadcast 127.255.255.255, so nothing
// leaves this machine until the office's broadcast address is saved ("Office Network" on the
// main terminal, or a workstation's join code).
//
// A main terminal makes itself a random office key at its first start; an office runs without
// one only when OfficeUnkeyed is "True", and is warned.
namespace TerminalNetworkConfig {

inline constexpr QLatin1StringView NetworkTarget{"NetworkTarget"};
inline constexpr QLatin1StringView NetworkPort{"NetworkPort"};
inline constexpr QLatin1StringView OfficeKey{"OfficeKey"};
inline constexpr QLatin1StringView OfficeUnkeyed{"OfficeUnkeyed"};
inline constexpr QLatin1StringView DefaultTarget{"127.255.255.255"};

// What the user is told when the network runs without a key.
QString unkeyedWarning();

// Senders are accepted from loopback, and from this machine's attached networks once the
// target leaves loopback. `attached` stands in for the machine's interfaces in tests.
TerminalNetworkSettings
load(const SettingsStore &store,
     const QList<QPair<QHostAddress, int>> &attached = TerminalNetworkSettings::attachedNetworks());

// True when OfficeUnkeyed says the office runs without a key.
bool unkeyed(const SettingsStore &store);

// A main terminal's first start: a new random office key (32 bytes from libsodium), stored
// sealed, unless one is stored or the office runs unkeyed. True when a key was made.
bool makeKeyIfMissing(const SettingsStore &store);
// A new key in place of the old one; every workstation must join again.
void replaceKey(const SettingsStore &store);

// The join code of this terminal's stored network; nothing when its key was set by hand (not
// 32 bytes) or the office runs unkeyed.
std::optional<JoinCode> joinCode(const SettingsStore &store);
// A workstation joins: key, address and port stored, OfficeUnkeyed cleared.
void join(const SettingsStore &store, const JoinCode &code);
// The address and port every message goes to.
void saveTarget(const SettingsStore &store, const QHostAddress &target, quint16 port);

// The IPv4 broadcast address of the interface that holds this machine's default route;
// nothing when there is none. Proposed to the administrator, never used unasked.
std::optional<QHostAddress> lanBroadcast();

} // namespace TerminalNetworkConfig
