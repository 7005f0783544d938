/*
 * Loads and stores the message directories and pins by setting name. Each row's names are built
 * from optionOfRow(), and load() and store() share the two name functions so that what one writes
 * the other finds.
 */
#include "browsers/MessagePaths.h"

QString MessagePaths::directoryName(int row) {
    return "MsgIn" + QString::number(optionOfRow(row));
}

QString MessagePaths::pinName(int row) {
    return "MailBox" + QString::number(optionOfRow(row)) + "Pin";
}

MessagePaths MessagePaths::load(DeskSettings &settings, const QString &baseDirectory) {
    // Every row without a stored directory falls back to this same one.
    const QString defaultDirectory = baseDirectory + "/MsgIn";
    MessagePaths paths;
    for (int row = 0; row < RowCount; ++row)
        paths.directories[row] = settings.readText(directoryName(row), defaultDirectory);
    for (int row = 0; row < RowCount; ++row)
        paths.pins[row] = settings.readPin(pinName(row));
    // These two pins belong to no row and have fixed names, which must match those in store().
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
