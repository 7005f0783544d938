/*
 * Builds the numbered value names and key paths by putting the number, as given, into a fixed
 * pattern: lineKey(3) gives "Tapi\LINE3", msgIn(0) gives "MsgIn0".
 */
#include "config/SettingsNames.h"

namespace SettingsNames {

QString lineKey(int lineNumber) {
    return QStringLiteral("Tapi\\LINE%1").arg(lineNumber);
}

QString lineDevice(int lineNumber) {
    return QStringLiteral("Line%1Device").arg(lineNumber);
}

QString msgIn(int option) {
    return QStringLiteral("MsgIn%1").arg(option);
}

QString mailBoxPin(int option) {
    return QStringLiteral("MailBox%1Pin").arg(option);
}

QString optionMsg(int option) {
    return QStringLiteral("Option%1Msg").arg(option);
}

} // namespace SettingsNames
