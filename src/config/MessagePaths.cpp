/*
 * Moves the mailbox directories and PINs between the settings and plain public arrays, and words
 * warnings about weak PINs. The arrays are indexed by dialog row while the setting names carry the
 * option digit, so load and store both build each name through the same two helpers. The fields
 * hold whatever was last loaded or assigned; nothing is checked when they are stored.
 */
#include "config/MessagePaths.h"

// Row 0 gives "MsgIn1" and the last row, 9, gives "MsgIn0".
QString MessagePaths::directoryName(int row) {
    return "MsgIn" + QString::number(optionOfRow(row));
}

QString MessagePaths::pinName(int row) {
    return "MailBox" + QString::number(optionOfRow(row)) + "Pin";
}

MessagePaths MessagePaths::load(DeskSettings &settings, const QString &baseDirectory) {
    const QString defaultDirectory = baseDirectory + "/MsgIn";
    MessagePaths paths;
    for (int row = 0; row < RowCount; ++row)
        paths.directories[row] = settings.readText(directoryName(row), defaultDirectory);
    for (int row = 0; row < RowCount; ++row)
        paths.pins[row] = settings.readPin(pinName(row));
    paths.deletePin = settings.readPin("MailBoxDeletePin");
    paths.pageBoxDeletePin = settings.readPin("PageBoxDeletePin");
    return paths;
}

void MessagePaths::store(DeskSettings &settings) const {
    for (int row = 0; row < RowCount; ++row)
        settings.writeText(directoryName(row), directories[row]);
    for (int row = 0; row < RowCount; ++row)
        settings.writePin(pinName(row), pins[row]);
    settings.writePin("MailBoxDeletePin", deletePin);
    settings.writePin("PageBoxDeletePin", pageBoxDeletePin);
}

QStringList MessagePaths::weakPinWarnings() const {
    struct Named {
        QString name;
        QString pin;
    };
    // The order here decides which of two equal PINs is reported, and each name must begin with
    // "The " because the duplicate warning cuts those four characters off.
    QList<Named> all;
    for (int row = 0; row < RowCount; ++row)
        all.append({"The PIN of mailbox " + QString::number(optionOfRow(row)), pins[row]});
    all.append({QStringLiteral("The delete PIN"), deletePin});
    all.append({QStringLiteral("The paging list reset PIN"), pageBoxDeletePin});
    QStringList warnings;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString &pin = all[i].pin;
        if (pin.isEmpty())
            continue;
        // A PIN gets at most one of these two warnings: "11" is reported as short, not as
        // repeated.
        if (pin.size() < 4)
            warnings << all[i].name + " is shorter than four digits.";
        else if (pin.count(pin.front()) == pin.size())
            warnings << all[i].name + " is one digit repeated.";
        // Looks only at earlier entries, so an equal pair is reported once, at the later one. With
        // mailboxes 1, 2 and 3 all on "4711", 2 and 3 are each reported as the same as mailbox 1,
        // because the search stops at the first match.
        for (qsizetype j = 0; j < i; ++j) {
            if (all[j].pin == pin) {
                warnings << all[i].name + " is the same as the " + all[j].name.mid(4) + ".";
                break;
            }
        }
    }
    return warnings;
}
